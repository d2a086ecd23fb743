#pragma once
// The fonts of printed pages.  Reports and grid prints name "Arial" and place their texts by its
// metrics; a machine without it gets a face of the same widths where one is installed (the
// packages bring Liberation Sans), and a sans face in any case: left to itself, fontconfig may
// answer "Arial" with a serif face whose wider letters run labels into their values.

#include <QFont>
#include <QString>
#include <QStringList>

inline QFont PrintFont(const QString &family)
{
    QFont font(family);
    font.setFamilies({family, QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"), QStringLiteral("Nimbus Sans"),
                      QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    return font;
}
