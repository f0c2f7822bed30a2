// vortexa-qt-floor: the least a Qt Widgets program does before its first image, as a yardstick
// for the program's first image on the same X server: the application, one top-level window
// of the program's start-up size, painted once, then given the program's idle title. What the
// program takes beyond this is its own (its panel, fonts, session bus, first render).
#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>

namespace {

class FloorWindow : public QWidget {
  protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter(this).fillRect(event->rect(), Qt::black);
        if (!painted) {
            painted = true;
            // After this paint has gone out, as the program sets its title after its first blit.
            QTimer::singleShot(0, this, [this] { setWindowTitle("Vortexa is idle"); });
        }
    }

  private:
    bool painted = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    FloorWindow window;
    window.setWindowTitle("Vortexa");
    window.resize(640, 640);
    window.show();
    return application.exec();
}
