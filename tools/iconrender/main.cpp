// Build-time helper: renders one SVG icon to a raster file whose format is
// taken from the output name's suffix (.ico or .png), at 64 by 64 pixels.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream err(stderr);
    if (args.size() != 3) {
        err << "usage: iconrender INPUT.svg OUTPUT.(ico|png)\n";
        return 2;
    }
    QSvgRenderer renderer(args.at(1));
    if (!renderer.isValid()) {
        err << "iconrender: cannot read " << args.at(1) << "\n";
        return 1;
    }
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    if (!image.save(args.at(2))) {
        err << "iconrender: cannot write " << args.at(2) << "\n";
        return 1;
    }
    return 0;
}
