#include "tools/render_options.h"

#include "engine/demo_views.h"
#include "engine/render_job.h"
#include "engine/view.h"
#include "tools/number_text.h"

#include <QCommandLineParser>

namespace {

// Qt's parser says "Unknown option 'x'."; a line of ours reads "unknown option 'x'; ...".
QString AsClause(QString text) {
    if (text.endsWith(QLatin1Char('.'))) {
        text.chop(1);
    }
    if (!text.isEmpty()) {
        text[0] = text[0].toLower();
    }
    return text;
}

QString EngineNames() {
    int count = 0;
    const RenderEngine* const* list = RenderEngineList(&count);
    QStringList names;
    for (int k = 0; k < count; k++) {
        names << QString::fromUtf8(list[k]->name);
    }
    return names.join(QStringLiteral(", "));
}

ParseResult ParseArguments(const QStringList& args, RenderOptions* options, QString* text);

} // namespace

QString OneLineMessage(const QString& text) {
    QString line;
    line.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u <= 0x9f)) {
            line += QStringLiteral("\\x%1").arg(uint(u), 2, 16, QLatin1Char('0'));
        } else if (u == 0x2028 || u == 0x2029) {
            line += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
        } else {
            line += c;
        }
    }
    return line;
}

ParseResult ParseRenderOptions(const QStringList& args, RenderOptions* options, QString* text) {
    const ParseResult result = ParseArguments(args, options, text);
    if (result == ParseResult::Error) {
        *text = OneLineMessage(*text);
    }
    return result;
}

namespace {

ParseResult ParseArguments(const QStringList& args, RenderOptions* options, QString* text) {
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
    const QCommandLineOption png(
        QStringLiteral("png"),
        QStringLiteral("Write an 8-bit palette PNG, as on screen, with the view, "
                       "limit, size and seed in its text for --from."),
        QStringLiteral("FILE"));
    const QCommandLineOption raw(QStringLiteral("raw"),
                                 QStringLiteral("Write the image bytes, row 0 first."),
                                 QStringLiteral("FILE"));
    const QCommandLineOption engine(QStringLiteral("engine"),
                                    QStringLiteral("Render engine (default fast)."),
                                    QStringLiteral("NAME"));
    const QCommandLineOption threads(
        QStringLiteral("threads"),
        QStringLiteral("Threads of the fast engine (default: one per core; plain uses one)."),
        QStringLiteral("N"));
    const QCommandLineOption quiet(QStringLiteral("quiet"),
                                   QStringLiteral("No diagnostic lines and no progress."));
    const QCommandLineOption from(
        QStringLiteral("from"),
        QStringLiteral("Render again the view, iteration limit, size and colour seed recorded in "
                       "a PNG of --png. --size, --iterations and --seed override the recorded "
                       "values; --view and --demo cannot be combined with it."),
        QStringLiteral("FILE.png"));
    parser.addOptions({help, version, size, view, demo, iterations, seed, png, raw, engine, threads,
                       quiet, from});

    if (!parser.parse(args)) {
        *text = AsClause(parser.errorText()) +
                QStringLiteral("; see vortexa-render --help for the options");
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
        *text = QStringLiteral("unexpected argument '%1': every value follows its option, as "
                               "in --size 640x480; see vortexa-render --help")
                    .arg(parser.positionalArguments()[0]);
        return ParseResult::Error;
    }
    // An option given twice would silently lose one value; refuse it instead.
    for (const QCommandLineOption* o :
         {&size, &view, &demo, &iterations, &seed, &png, &raw, &engine, &threads, &from}) {
        if (parser.values(*o).size() > 1) {
            *text = QStringLiteral("--%1 given more than once; give it once")
                        .arg(o->names().constLast());
            return ParseResult::Error;
        }
    }

    RenderOptions o;
    if (parser.isSet(size)) {
        bool inRange = false;
        if (!ParseSizeText(parser.value(size), &o.width, &o.height, &inRange)) {
            *text = QStringLiteral("--size %1: expected WIDTHxHEIGHT; try --size 640x640")
                        .arg(parser.value(size));
            return ParseResult::Error;
        }
        if (!inRange) {
            *text = QStringLiteral("--size %1: width and height must be 1 to 16384; try "
                                   "--size 640x640")
                        .arg(parser.value(size));
            return ParseResult::Error;
        }
        o.haveSize = true;
    }
    if (parser.isSet(view) && parser.isSet(demo)) {
        *text = QStringLiteral("--view and --demo both choose the view; give one of them");
        return ParseResult::Error;
    }
    for (const QCommandLineOption* o : {&view, &demo}) {
        if (parser.isSet(from) && parser.isSet(*o)) {
            *text = QStringLiteral("--from and --%1 both choose the view; give one of them")
                        .arg(o->names().constLast());
            return ParseResult::Error;
        }
    }
    if (parser.isSet(from)) {
        o.fromPath = parser.value(from);
        if (o.fromPath.isEmpty()) {
            *text = QStringLiteral("--from: empty file name; give a PNG written by "
                                   "vortexa-render --png");
            return ParseResult::Error;
        }
    }
    if (parser.isSet(view)) {
        if (!ParseViewText(parser.value(view), &o.xStart, &o.yStart, &o.xRange)) {
            *text = QStringLiteral("--view %1: expected three finite numbers XSTART,YSTART,XRANGE; "
                                   "try --view -2.1,-1.55,3.1")
                        .arg(parser.value(view));
            return ParseResult::Error;
        }
        o.haveView = true;
    }
    if (parser.isSet(demo)) {
        if (!ParseInt32(parser.value(demo), &o.demoRow) || o.demoRow < 0 ||
            o.demoRow >= DEMO_VIEW_COUNT) {
            *text = QStringLiteral("--demo %1: the demo views are numbered 0 to %2; try --demo 0")
                        .arg(parser.value(demo))
                        .arg(DEMO_VIEW_COUNT - 1);
            return ParseResult::Error;
        }
    }
    if (parser.isSet(iterations)) {
        if (!ParseInt32(parser.value(iterations), &o.iterations)) {
            *text = QStringLiteral("--iterations %1: expected a whole number up to 2147483647; "
                                   "try --iterations 256")
                        .arg(parser.value(iterations));
            return ParseResult::Error;
        }
        o.haveIterations = true;
    }
    if (parser.isSet(seed)) {
        if (!ParseInt32(parser.value(seed), &o.seed)) {
            *text = QStringLiteral("--seed %1: expected a whole number from -2147483648 to "
                                   "2147483647; try --seed 4")
                        .arg(parser.value(seed));
            return ParseResult::Error;
        }
        o.haveSeed = true;
    }
    if (parser.isSet(engine)) {
        o.engine = parser.value(engine);
        if (FindRenderEngine(o.engine.toUtf8().constData()) == nullptr) {
            *text = QStringLiteral("--engine %1: no such engine; the engines are %2")
                        .arg(o.engine, EngineNames());
            return ParseResult::Error;
        }
    }
    if (parser.isSet(threads)) {
        int32_t n = 0;
        if (!ParseInt32(parser.value(threads), &n) || n < 1 || n > 1024) {
            *text = QStringLiteral("--threads %1: expected 1 to 1024; try --threads 4")
                        .arg(parser.value(threads));
            return ParseResult::Error;
        }
        o.threads = n;
    }
    for (const auto& [option, path] : {std::pair{&png, &o.pngPath}, std::pair{&raw, &o.rawPath}}) {
        if (parser.isSet(*option)) {
            *path = parser.value(*option);
            if (path->isEmpty()) {
                *text = QStringLiteral("--%1: empty file name; give one, as in --%1 view.%1")
                            .arg(option->names().constLast());
                return ParseResult::Error;
            }
        }
    }
    o.quiet = parser.isSet(quiet);
    *options = o;
    return ParseResult::Run;
}

} // namespace

void ResolveView(const RenderOptions& options, double* xStart, double* yStart, double* xRange,
                 int32_t* maxIter) {
    if (options.haveView) {
        *xStart = options.xStart;
        *yStart = options.yStart;
        *xRange = options.xRange;
        *maxIter = STARTUP_MAX_ITER;
    } else if (options.demoRow >= 0) {
        const DemoView& d = demoViews[options.demoRow];
        *xStart = d.view.xStart;
        *yStart = d.view.yStart;
        *xRange = d.view.xRange;
        *maxIter = static_cast<int32_t>(d.maxIter);
    } else {
        // The reset's view for this size, without its width check.
        const ViewParams view = StartupView(options.width, options.height);
        *xStart = view.xStart;
        *yStart = view.yStart;
        *xRange = view.xRange;
        *maxIter = STARTUP_MAX_ITER;
    }
    if (options.haveIterations) {
        *maxIter = options.iterations;
    }
}

void ApplyRenderRecord(const RenderRecord& record, RenderOptions* options) {
    options->haveView = true;
    options->xStart = record.xStart;
    options->yStart = record.yStart;
    options->xRange = record.xRange;
    if (!options->haveSize) {
        options->width = record.width;
        options->height = record.height;
    }
    if (!options->haveIterations) {
        options->haveIterations = true;
        options->iterations = record.maxIter;
    }
    if (!options->haveSeed) {
        options->haveSeed = record.haveSeed;
        options->seed = record.seed;
    }
}
