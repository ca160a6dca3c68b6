// Build-time helper: turns README.md into README.html for the installed
// documentation, with an anchor on every heading named as the usual Markdown
// renderers name it ("Using the editor" -> #using-the-editor), so the Help
// menu can open a section directly.

#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextStream>

namespace {

QString anchorName(const QString& heading)
{
    QString name = heading.toLower();
    name.remove(QRegularExpression(QStringLiteral("[^\\w\\- ]")));
    name.replace(QLatin1Char(' '), QLatin1Char('-'));
    return name;
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream err(stderr);
    if (args.size() != 3) {
        err << "usage: readmehtml README.md README.html\n";
        return 2;
    }
    QFile input(args.at(1));
    if (!input.open(QIODevice::ReadOnly)) {
        err << "readmehtml: cannot read " << args.at(1) << "\n";
        return 1;
    }
    QTextDocument document;
    document.setMarkdown(QString::fromUtf8(input.readAll()));
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() == 0 || block.text().isEmpty())
            continue;
        QTextCursor cursor(block);
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        QTextCharFormat anchor;
        anchor.setAnchor(true);
        anchor.setAnchorNames({anchorName(block.text())});
        cursor.mergeCharFormat(anchor);
    }
    document.setMetaInformation(QTextDocument::DocumentTitle, QStringLiteral("Marlwick"));
    QFile output(args.at(2));
    if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || output.write(document.toHtml("utf-8").toUtf8()) < 0) {
        err << "readmehtml: cannot write " << args.at(2) << "\n";
        return 1;
    }
    return 0;
}
