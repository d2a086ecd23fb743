// Renders the operator's manual from Markdown to PDF with Qt's own text engine, at build time:
//
//   ov-manual-pdf MANUAL.md OUT.pdf
//
// Pictures are found beside the Markdown file and scaled down to the page's width; headings,
// lists, tables and code blocks come from the Markdown (GitHub dialect).  The page numbers at the
// foot of each page are QTextDocument's.

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QUrl>

#include <cstdio>

namespace {

// The widest a picture may be, in the document's units (1/96 in): an A4 page less the margins
// QTextDocument::print keeps.
constexpr double MaxImageWidth = 600;

int ScaleImages(QTextDocument &doc, const QString &folder)
{
    int missing = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.isValid() || !f.charFormat().isImageFormat())
                continue;
            QTextImageFormat image = f.charFormat().toImageFormat();
            const QString file = QFileInfo(folder + QLatin1Char('/') + image.name()).absoluteFilePath();
            const QImage picture(file);
            if (picture.isNull()) {
                std::fprintf(stderr, "ov-manual-pdf: picture %s not found\n", qPrintable(image.name()));
                ++missing;
                continue;
            }
            const double scale = picture.width() > MaxImageWidth ? MaxImageWidth / picture.width() : 1.0;
            // By its full name and added to the document: print() lays out a copy, which
            // would not find a name relative to the Markdown file.
            image.setName(file);
            doc.addResource(QTextDocument::ImageResource, QUrl(file), picture);
            image.setWidth(picture.width() * scale);
            image.setHeight(picture.height() * scale);
            QTextCursor c(&doc);
            c.setPosition(f.position());
            c.setPosition(f.position() + f.length(), QTextCursor::KeepAnchor);
            c.setCharFormat(image);
        }
    }
    return missing;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: ov-manual-pdf MANUAL.md OUT.pdf\n");
        return 2;
    }
    QFile in(args[1]);
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "ov-manual-pdf: cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    const QString folder = QFileInfo(args[1]).absolutePath();
    QTextDocument doc;
    doc.setBaseUrl(QUrl::fromLocalFile(folder + QLatin1Char('/')));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(10);
    doc.setDefaultFont(font);
    doc.setDefaultStyleSheet(QStringLiteral("code, pre { font-family: 'DejaVu Sans Mono'; }"));
    doc.setMarkdown(QString::fromUtf8(in.readAll()), QTextDocument::MarkdownDialectGitHub);
    if (ScaleImages(doc, folder) > 0)
        return 1;
    doc.setMetaInformation(QTextDocument::DocumentTitle, QStringLiteral("OV Operator's Manual"));

    // Written beside the target and renamed at the end: a failed run leaves no half a manual.
    const QString part = args[2] + QStringLiteral(".part");
    {
        QPdfWriter pdf(part);
        pdf.setTitle(QStringLiteral("OV Operator's Manual"));
        pdf.setCreator(QStringLiteral("ov-manual-pdf"));
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setResolution(300);
        doc.print(&pdf);
    }
    QFile::remove(args[2]);
    if (!QFile::rename(part, args[2])) {
        std::fprintf(stderr, "ov-manual-pdf: cannot write %s\n", qPrintable(args[2]));
        return 1;
    }
    return 0;
}
