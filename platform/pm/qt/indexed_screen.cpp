// Top-level windows on an indexed X11 screen: Qt's own paint passes, which would draw into an
// empty back buffer, are recorded and skipped; the recorded area is then drawn into an RGB32
// image with QWidget::render and written to the window in the colours of a colour cube
// allocated once in its colour map: the nearest ones for the controls, dithered over the cube
// for the clients' images. The client's surface is RGB32 like everywhere else, so DIVE's blits
// and the GPI box need nothing of their own.
#include "platform/pm/qt/indexed_screen.h"

#include "platform/pm/qt/widgets.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPaintEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <QtMath>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace pm::qt {

namespace {

bool drawable = true;

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

// Colours are looked up by their top five bits per channel.
constexpr int kLutSide = 32;
using ColourLut = std::vector<uint8_t>;

// What a colour map gave: the nearest cell for every colour, and the cube's cells by level
// (-1 where the map had none to give).
struct ScreenColours {
    ColourLut nearest;
    int levels = 0;
    std::vector<int> cube;
    std::vector<uint8_t> dither; // a channel's level by threshold * 256 + value
};

// The 4 x 4 ordered-dither thresholds.
constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// A channel's cube level at a place of the dither pattern: the level below or the one above,
// in proportion to where the value lies between them.
int DitherLevel(int value, int levels, int threshold) {
    const int scaled = value * (levels - 1);
    const int below = scaled / 255;
    const int rest = scaled % 255;
    return std::min(levels - 1, below + (rest * 32 > (2 * threshold + 1) * 255 ? 1 : 0));
}

struct Cell {
    uint8_t pixel;
    int red, green, blue;
};

ColourLut NearestCells(const std::vector<Cell>& cells) {
    ColourLut lut(kLutSide * kLutSide * kLutSide, 0);
    if (cells.empty())
        return lut;
    for (int r = 0; r < kLutSide; ++r)
        for (int g = 0; g < kLutSide; ++g)
            for (int b = 0; b < kLutSide; ++b) {
                const int red = r * 255 / (kLutSide - 1);
                const int green = g * 255 / (kLutSide - 1);
                const int blue = b * 255 / (kLutSide - 1);
                int best = 0;
                long bestDistance = -1;
                for (size_t i = 0; i < cells.size(); ++i) {
                    const long dr = cells[i].red - red;
                    const long dg = cells[i].green - green;
                    const long db = cells[i].blue - blue;
                    const long d = dr * dr + dg * dg + db * db;
                    if (bestDistance < 0 || d < bestDistance) {
                        bestDistance = d;
                        best = int(i);
                    }
                }
                lut[(r * kLutSide + g) * kLutSide + b] = cells[size_t(best)].pixel;
            }
    return lut;
}

class IndexedScreen : public QObject {
  public:
    IndexedScreen(xcb_connection_t* connection, uint8_t depth, uint8_t scanlinePad)
        : QObject(qApp), connection_(connection), depth_(depth), scanlinePad_(scanlinePad) {}

    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Paint && object->isWidgetType() && !rendering_) {
            auto* widget = static_cast<QWidget*>(object);
            QWidget* top = widget->window();
            const QRegion area = static_cast<QPaintEvent*>(event)->region();
            Schedule(top, area.translated(widget->mapTo(top, QPoint(0, 0))));
            return true; // Qt's back buffer cannot hold it
        }
        if (event->type() == QEvent::Expose && object->isWindowType()) {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->windowHandle() == object)
                    Schedule(top, top->rect());
        }
        return false;
    }

  private:
    void Schedule(QWidget* top, const QRegion& area) {
        auto it = std::find_if(dirty_.begin(), dirty_.end(),
                               [&](const auto& entry) { return entry.first == top; });
        if (it == dirty_.end())
            dirty_.emplace_back(QPointer<QWidget>(top), area);
        else
            it->second += area;
        if (!scheduled_) {
            scheduled_ = true;
            // After Qt's paint pass and flush, so that this drawing is the last.
            QMetaObject::invokeMethod(
                this, [this] { PresentAll(); }, Qt::QueuedConnection);
        }
    }

    void PresentAll() {
        scheduled_ = false;
        auto now = std::move(dirty_);
        dirty_.clear();
        for (auto& [top, area] : now)
            if (top)
                Present(top, area);
        xcb_flush(connection_);
    }

    void Present(QWidget* top, const QRegion& area) {
        QWindow* window = top->windowHandle();
        const QRect logical = area.boundingRect() & top->rect();
        if (!top->isVisible() || window == nullptr || !window->isExposed() || logical.isEmpty())
            return;
        const qreal ratio = top->devicePixelRatioF();
        const int x0 = qFloor(logical.left() * ratio);
        const int y0 = qFloor(logical.top() * ratio);
        const int x1 = qCeil((logical.right() + 1) * ratio);
        const int y1 = qCeil((logical.bottom() + 1) * ratio);
        QImage image(x1 - x0, y1 - y0, QImage::Format_RGB32);
        if (image.isNull())
            return; // no memory for it: the window keeps what it shows
        image.setDevicePixelRatio(ratio);
        image.fill(top->palette().color(QPalette::Window));
        rendering_ = true;
        top->render(&image, QPoint(), QRegion(logical),
                    QWidget::DrawWindowBackground | QWidget::DrawChildren);
        rendering_ = false;
        // The clients show images, which DIVE's blitter records ask to dither; the controls'
        // flat colours are left to the nearest cells.
        std::vector<QRect> dithered;
        for (QWidget* child : top->findChildren<QWidget*>())
            if (dynamic_cast<ClientWidget*>(child) != nullptr && child->isVisible()) {
                const QPoint at = child->mapTo(top, QPoint(0, 0));
                const QRect device(qFloor(at.x() * ratio) - x0, qFloor(at.y() * ratio) - y0,
                                   qCeil(child->width() * ratio), qCeil(child->height() * ratio));
                const QRect inside = device & image.rect();
                if (!inside.isEmpty())
                    dithered.push_back(inside);
            }
        Put(xcb_window_t(top->winId()), image, x0, y0, dithered);
    }

    // Writes the image at (x, y) of the window in bands that fit one request; the pattern of
    // the dithered parts is fixed to the window, so that parts drawn apart meet.
    void Put(xcb_window_t window, const QImage& image, int x, int y,
             const std::vector<QRect>& dithered) {
        auto attributes = Reply<xcb_get_window_attributes_reply_t>(
            xcb_get_window_attributes_reply(
                connection_, xcb_get_window_attributes(connection_, window), nullptr),
            &std::free);
        auto geometry = Reply<xcb_get_geometry_reply_t>(
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr),
            &std::free);
        if (!attributes || !geometry || geometry->depth != depth_)
            return;
        const ScreenColours& colours =
            ColoursFor(ScreenColormap(window, *attributes, geometry->root));
        const ColourLut& lut = colours.nearest;
        const int levels = colours.levels;
        const xcb_gcontext_t gc = GcFor(window);
        const int pad = std::max(1, scanlinePad_ / 8);
        const int stride = (image.width() + pad - 1) / pad * pad;
        const uint32_t maxBytes =
            std::min<uint32_t>(xcb_get_maximum_request_length(connection_), 1u << 18) * 4u - 64;
        const int rowsPerBand = std::max(1, int(maxBytes / uint32_t(stride)));
        std::vector<uint8_t> band(size_t(stride) * size_t(std::min(rowsPerBand, image.height())));
        for (int first = 0; first < image.height(); first += rowsPerBand) {
            const int rows = std::min(rowsPerBand, image.height() - first);
            for (int row = 0; row < rows; ++row) {
                const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(first + row));
                uint8_t* out = band.data() + size_t(row) * size_t(stride);
                for (int col = 0; col < image.width(); ++col) {
                    const QRgb p = in[col];
                    out[col] = lut[((qRed(p) >> 3) * kLutSide + (qGreen(p) >> 3)) * kLutSide +
                                   (qBlue(p) >> 3)];
                }
                const int line = first + row;
                for (const QRect& area : dithered) {
                    if (line < area.top() || line > area.bottom())
                        continue;
                    const int* thresholds = kBayer[(y + line) & 3];
                    for (int col = area.left(); col <= area.right(); ++col) {
                        const QRgb p = in[col];
                        const uint8_t* level =
                            colours.dither.data() + thresholds[(x + col) & 3] * 256;
                        const int cell =
                            colours
                                .cube[size_t((level[qRed(p)] * levels + level[qGreen(p)]) * levels +
                                             level[qBlue(p)])];
                        if (cell >= 0)
                            out[col] = uint8_t(cell);
                    }
                }
            }
            xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc,
                          uint16_t(image.width()), uint16_t(rows), int16_t(x), int16_t(y + first),
                          0, depth_, uint32_t(stride * rows), band.data());
        }
    }

    // The map the screen shows. Qt gives each window a map of its own, which the screen shows
    // only while it is installed (most window managers never do): a window of the screen's
    // own visual is moved to the screen's default map, shared with every other program.
    xcb_colormap_t ScreenColormap(xcb_window_t window,
                                  const xcb_get_window_attributes_reply_t& attributes,
                                  xcb_window_t root) {
        for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection_)); it.rem > 0;
             xcb_screen_next(&it)) {
            const xcb_screen_t& screen = *it.data;
            if (screen.root != root || attributes.visual != screen.root_visual)
                continue;
            if (attributes.colormap != screen.default_colormap) {
                const uint32_t colormap = screen.default_colormap;
                xcb_change_window_attributes(connection_, window, XCB_CW_COLORMAP, &colormap);
            }
            return screen.default_colormap;
        }
        return attributes.colormap;
    }

    // One graphics context serves every window of the screen's depth.
    xcb_gcontext_t GcFor(xcb_window_t window) {
        if (gc_ == 0) {
            gc_ = xcb_generate_id(connection_);
            const uint32_t noExposures = 0;
            xcb_create_gc(connection_, gc_, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
        }
        return gc_;
    }

    // A colour cube in the window's colour map, allocated once per map: 5 levels a channel where
    // there are 256 cells, fewer on smaller maps, so that about half the cells stay free for
    // the window manager and other programs. Read-only maps give their nearest colours; a
    // full map gives what it can, and the nearest of those stands in for the rest.
    const ScreenColours& ColoursFor(xcb_colormap_t colormap) {
        auto found = luts_.find(colormap);
        if (found != luts_.end())
            return found->second;
        const int cells = 1 << std::min<int>(depth_, 8);
        int levels = 2;
        while ((levels + 1) * (levels + 1) * (levels + 1) <= cells / 2)
            ++levels;
        std::vector<xcb_alloc_color_cookie_t> cookies;
        for (int r = 0; r < levels; ++r)
            for (int g = 0; g < levels; ++g)
                for (int b = 0; b < levels; ++b)
                    cookies.push_back(xcb_alloc_color(
                        connection_, colormap, uint16_t(r * 65535 / (levels - 1)),
                        uint16_t(g * 65535 / (levels - 1)), uint16_t(b * 65535 / (levels - 1))));
        // Greys between the cube's, for the controls' light and dark shades.
        if (cells >= 256)
            for (int grey = 17; grey < 255; grey += 17)
                cookies.push_back(xcb_alloc_color(connection_, colormap, uint16_t(grey * 257),
                                                  uint16_t(grey * 257), uint16_t(grey * 257)));
        ScreenColours colours;
        colours.levels = levels;
        colours.cube.assign(size_t(levels * levels * levels), -1);
        colours.dither.resize(16 * 256);
        for (int threshold = 0; threshold < 16; ++threshold)
            for (int value = 0; value < 256; ++value)
                colours.dither[size_t(threshold * 256 + value)] =
                    uint8_t(DitherLevel(value, levels, threshold));
        std::vector<Cell> got;
        for (size_t i = 0; i < cookies.size(); ++i) {
            xcb_generic_error_t* error = nullptr;
            auto reply = Reply<xcb_alloc_color_reply_t>(
                xcb_alloc_color_reply(connection_, cookies[i], &error), &std::free);
            std::free(error);
            if (!reply)
                continue;
            got.push_back(
                Cell{uint8_t(reply->pixel), reply->red >> 8, reply->green >> 8, reply->blue >> 8});
            if (i < colours.cube.size())
                colours.cube[i] = int(reply->pixel);
        }
        if (got.empty())
            got = CurrentCells(colormap, cells);

        colours.nearest = NearestCells(got);
        return luts_.emplace(colormap, std::move(colours)).first->second;
    }

    // The colours the map holds now, for a map where nothing could be allocated.
    std::vector<Cell> CurrentCells(xcb_colormap_t colormap, int cells) {
        std::vector<uint32_t> pixels(static_cast<size_t>(cells));
        for (int i = 0; i < cells; ++i)
            pixels[size_t(i)] = uint32_t(i);
        auto reply = Reply<xcb_query_colors_reply_t>(
            xcb_query_colors_reply(
                connection_,
                xcb_query_colors(connection_, colormap, uint32_t(cells), pixels.data()), nullptr),
            &std::free);
        std::vector<Cell> out;
        if (!reply)
            return out;
        const xcb_rgb_t* rgb = xcb_query_colors_colors(reply.get());
        const int n = std::min(cells, xcb_query_colors_colors_length(reply.get()));
        for (int i = 0; i < n; ++i)
            out.push_back(Cell{uint8_t(i), rgb[i].red >> 8, rgb[i].green >> 8, rgb[i].blue >> 8});
        return out;
    }

    xcb_connection_t* connection_;
    uint8_t depth_;
    uint8_t scanlinePad_;
    xcb_gcontext_t gc_ = 0;
    std::map<xcb_colormap_t, ScreenColours> luts_;
    std::vector<std::pair<QPointer<QWidget>, QRegion>> dirty_;
    bool scheduled_ = false;
    bool rendering_ = false;
};

// Qt's paint passes still begin on its empty back buffer and say so on every repaint; these
// two lines are expected here and would only bury real warnings.
QtMessageHandler previousHandler = nullptr;

void QuietEmptyBuffer(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtWarningMsg &&
        (text == QLatin1String("QPainter::begin: Paint device returned engine == 0, type: 3") ||
         text == QLatin1String("QPainter::setCompositionMode: Painter not active")))
        return;
    if (previousHandler != nullptr)
        previousHandler(type, context, text);
}

} // namespace

void StartIndexedScreen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr || screen->depth() > 8)
        return;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) {
        drawable = false; // another platform with so few colours: nothing known to draw it
        return;
    }
    xcb_connection_t* connection = x11->connection();
    const xcb_setup_t* setup = xcb_get_setup(connection);
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it)) {
        if (it.data->depth == screen->depth() && it.data->bits_per_pixel == 8) {
            qApp->installEventFilter(
                new IndexedScreen(connection, it.data->depth, it.data->scanline_pad));
            previousHandler = qInstallMessageHandler(QuietEmptyBuffer);
            return;
        }
    }
    drawable = false; // pixels packed below a byte
}

bool ScreenDrawable() {
    return drawable;
}

} // namespace pm::qt
