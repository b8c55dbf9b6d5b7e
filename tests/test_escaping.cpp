/*
 * Checks that EncodeCRLF replaces each CR LF pair, and nothing else, with the text #$D#$A, and
 * that DecodeCRLF undoes it, with one table read in both directions.
 */
#include "browser/core/BrowserUtils.h"

#include <gtest/gtest.h>

TEST(Escaping, EncodeAndDecodeFollowTheLineBreakRules)
{
    struct Case { QString plain; QString escaped; };
    const Case cases[] = {
        {QStringLiteral("a\r\nb"), QStringLiteral("a#$D#$Ab")},
        {QStringLiteral("ends\r\n"), QStringLiteral("ends#$D#$A")},
        {QString(), QString()},
        {QStringLiteral("lone\rcr and lone\nlf"), QStringLiteral("lone\rcr and lone\nlf")},
        {QStringLiteral("x\r\r\ny"), QStringLiteral("x\r#$D#$Ay")},
        {QStringLiteral("\r\n\r\n"), QStringLiteral("#$D#$A#$D#$A")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(EncodeCRLF(c.plain), c.escaped) << c.plain.toStdString();
        EXPECT_EQ(DecodeCRLF(c.escaped), c.plain) << c.escaped.toStdString();
    }
    // Decoding is case-sensitive, and the escape has no escape of its own.
    EXPECT_EQ(DecodeCRLF(QStringLiteral("#$d#$a")), QStringLiteral("#$d#$a"));
    // Typed escape text does not survive a round trip: encoding leaves it as it is, so decoding
    // turns it into a real line break.
    EXPECT_EQ(DecodeCRLF(EncodeCRLF(QStringLiteral("typed #$D#$A here"))), QStringLiteral("typed \r\n here"));
}
