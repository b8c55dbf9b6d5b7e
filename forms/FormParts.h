#pragma once

#include <QHBoxLayout>
#include <QLabel>
#include <QObject>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

// Small steps that every window's form takes while it builds its components.

// Gives a component its name from the form, so that tests and accessibility find it.
template<typename T>
T *named(T *object, const char *name)
{
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

// The label names its box: the buddy for keyboard mnemonics, the accessible name for screen
// readers.
inline void labelFor(QLabel *label, QWidget *box)
{
    label->setBuddy(box);
    box->setAccessibleName(label->text());
}

// A row of `outer` with the widgets side by side; `stretching` takes the spare width.
inline void addRow(QBoxLayout *outer, std::initializer_list<QWidget *> widgets, QWidget *stretching)
{
    auto *row = new QHBoxLayout;
    for (QWidget *widget : widgets)
        row->addWidget(widget, widget == stretching ? 1 : 0);
    outer->addLayout(row);
}

// A tab sheet wholly filled by one control.
inline void fillSheet(QWidget *sheet, QWidget *content)
{
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
}
