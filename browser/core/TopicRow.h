#pragma once

#include <QString>

#include <array>

// One row read from a forum listing table: up to eight cell texts and, beside each, the link
// target found in that cell (empty when the cell holds no anchor).
struct TTopicRow
{
    std::array<QString, 8> Cells;
    std::array<QString, 8> Links;
};

// The rows array of a listing read: slot 0 the header row, then the data rows.
using TTopicRows = std::array<TTopicRow, 32>;
