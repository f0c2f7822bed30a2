#include "tools/render_options.h"

#include "engine/render_job.h"
#include "engine/view.h"
#include "panel/demo_views.h"

#include <QCommandLineParser>
#include <QRegularExpression>
#include <cmath>

namespace {

bool ParseInt(const QString& text, int32_t* value) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    if (ok) {
        *value = v;
    }
    return ok;
}

// A finite double in C notation; "inf", "nan" and locale forms are refused.
bool ParseFinite(const QString& text, double* value) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) {
        return false;
    }
    *value = v;
    return true;
}

} // namespace

ParseResult ParseRenderOptions(const QStringList& args, RenderOptions* options, QString* text) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Renders one Mandelbrot view exactly as Vortexa does, without a display."));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help."));
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version."));
    const QCommandLineOption size(QStringLiteral("size"),
                                  QStringLiteral("Image size, 1..16384 each (default 640x640)."),
                                  QStringLiteral("WxH"));
    const QCommandLineOption view(QStringLiteral("view"),
                                  QStringLiteral("View: real start, imaginary start of row 0, "
                                                 "real range (default: the start-up view)."),
                                  QStringLiteral("XSTART,YSTART,XRANGE"));
    const QCommandLineOption demo(QStringLiteral("demo"),
                                  QStringLiteral("Demo view 0..6 with its iteration limit."),
                                  QStringLiteral("ROW"));
    const QCommandLineOption iterations(QStringLiteral("iterations"),
                                        QStringLiteral("Iteration limit (default 256)."),
                                        QStringLiteral("N"));
    const QCommandLineOption seed(
        QStringLiteral("seed"),
        QStringLiteral("Colour seed: the palette the colour-seed field gives after start-up."),
        QStringLiteral("S"));
    const QCommandLineOption png(QStringLiteral("png"),
                                 QStringLiteral("Write an 8-bit palette PNG, as on screen."),
                                 QStringLiteral("FILE"));
    const QCommandLineOption raw(QStringLiteral("raw"),
                                 QStringLiteral("Write the image bytes, row 0 first."),
                                 QStringLiteral("FILE"));
    const QCommandLineOption engine(QStringLiteral("engine"),
                                    QStringLiteral("Render engine (default plain)."),
                                    QStringLiteral("NAME"));
    const QCommandLineOption threads(
        QStringLiteral("threads"),
        QStringLiteral("Threads for a multi-core engine (the plain engine uses one)."),
        QStringLiteral("N"));
    const QCommandLineOption quiet(QStringLiteral("quiet"),
                                   QStringLiteral("No diagnostic lines and no progress."));
    parser.addOptions(
        {help, version, size, view, demo, iterations, seed, png, raw, engine, threads, quiet});

    if (!parser.parse(args)) {
        *text = parser.errorText();
        return ParseResult::Error;
    }
    if (parser.isSet(help)) {
        *text = parser.helpText();
        return ParseResult::Help;
    }
    if (parser.isSet(version)) {
        *text = QStringLiteral("vortexa-render " VORTEXA_VERSION);
        return ParseResult::Version;
    }
    if (!parser.positionalArguments().isEmpty()) {
        *text = QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments()[0]);
        return ParseResult::Error;
    }
    // An option given twice would silently lose one value; refuse it instead.
    for (const QCommandLineOption* o :
         {&size, &view, &demo, &iterations, &seed, &png, &raw, &engine, &threads}) {
        if (parser.values(*o).size() > 1) {
            *text = QStringLiteral("--%1 given more than once").arg(o->names().constLast());
            return ParseResult::Error;
        }
    }

    RenderOptions o;
    if (parser.isSet(size)) {
        static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d+)x(\\d+)\\s*$"));
        const QRegularExpressionMatch m = pattern.match(parser.value(size));
        if (!m.hasMatch() || !ParseInt(m.captured(1), &o.width) ||
            !ParseInt(m.captured(2), &o.height) || o.width < MIN_IMAGE_SIZE ||
            o.width > MAX_IMAGE_SIZE || o.height < MIN_IMAGE_SIZE || o.height > MAX_IMAGE_SIZE) {
            *text = QStringLiteral("--size '%1': expected WxH with each of 1..16384")
                        .arg(parser.value(size));
            return ParseResult::Error;
        }
    }
    if (parser.isSet(view) && parser.isSet(demo)) {
        *text = QStringLiteral("--view and --demo exclude each other");
        return ParseResult::Error;
    }
    if (parser.isSet(view)) {
        const QStringList parts = parser.value(view).split(QLatin1Char(','));
        if (parts.size() != 3 || !ParseFinite(parts[0], &o.xStart) ||
            !ParseFinite(parts[1], &o.yStart) || !ParseFinite(parts[2], &o.xRange)) {
            *text =
                QStringLiteral("--view '%1': expected three finite numbers XSTART,YSTART,XRANGE")
                    .arg(parser.value(view));
            return ParseResult::Error;
        }
        o.haveView = true;
    }
    if (parser.isSet(demo)) {
        if (!ParseInt(parser.value(demo), &o.demoRow) || o.demoRow < 0 ||
            o.demoRow >= DEMO_VIEW_COUNT) {
            *text = QStringLiteral("--demo '%1': expected a row 0..6").arg(parser.value(demo));
            return ParseResult::Error;
        }
    }
    if (parser.isSet(iterations)) {
        if (!ParseInt(parser.value(iterations), &o.iterations)) {
            *text = QStringLiteral("--iterations '%1': expected a 32-bit integer")
                        .arg(parser.value(iterations));
            return ParseResult::Error;
        }
        o.haveIterations = true;
    }
    if (parser.isSet(seed)) {
        if (!ParseInt(parser.value(seed), &o.seed)) {
            *text =
                QStringLiteral("--seed '%1': expected a 32-bit integer").arg(parser.value(seed));
            return ParseResult::Error;
        }
        o.haveSeed = true;
    }
    if (parser.isSet(engine)) {
        o.engine = parser.value(engine);
        if (FindRenderEngine(o.engine.toUtf8().constData()) == nullptr) {
            *text = QStringLiteral("--engine '%1': unknown engine").arg(o.engine);
            return ParseResult::Error;
        }
    }
    if (parser.isSet(threads)) {
        int32_t n = 0;
        if (!ParseInt(parser.value(threads), &n) || n < 1 || n > 1024) {
            *text = QStringLiteral("--threads '%1': expected 1..1024").arg(parser.value(threads));
            return ParseResult::Error;
        }
        o.threads = n;
    }
    for (const auto& [option, path] : {std::pair{&png, &o.pngPath}, std::pair{&raw, &o.rawPath}}) {
        if (parser.isSet(*option)) {
            *path = parser.value(*option);
            if (path->isEmpty()) {
                *text = QStringLiteral("--%1: empty file name").arg(option->names().constLast());
                return ParseResult::Error;
            }
        }
    }
    o.quiet = parser.isSet(quiet);
    *options = o;
    return ParseResult::Run;
}

void ResolveView(const RenderOptions& options, double* xStart, double* yStart, double* xRange,
                 int32_t* maxIter) {
    if (options.haveView) {
        *xStart = options.xStart;
        *yStart = options.yStart;
        *xRange = options.xRange;
        *maxIter = 256;
    } else if (options.demoRow >= 0) {
        const DemoView& d = demoViews[options.demoRow];
        *xStart = d.view.xStart;
        *yStart = d.view.yStart;
        *xRange = d.view.xRange;
        *maxIter = static_cast<int32_t>(d.maxIter);
    } else {
        // The reset's view for this size, without its width check.
        *xStart = -2.1;
        *xRange = 3.1;
        *yStart = ((-*xRange) * options.height / options.width) / 2.0;
        *maxIter = 256;
    }
    if (options.haveIterations) {
        *maxIter = options.iterations;
    }
}
