#include "FormPlatform.h"

#include <algorithm>
#include <cmath>

#include <QAbstractScrollArea>
#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QWidget>

#include "durvanik/form/FormRules.h"
#include "QtText.h"

namespace formplatform {

namespace {

// The window's rule works in the display's own pixels; Qt lays widgets out in device-
// independent pixels, devicePixelRatio display pixels each.
double pixelRatio(const QWidget &form)
{
    return form.devicePixelRatioF();
}

// The font's character height in display pixels.
int displayPixelHeight(const QWidget &form, const QFont &font)
{
    const double logical =
        font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * form.logicalDpiY() / 72.0;
    return static_cast<int>(std::lround(logical * pixelRatio(form)));
}

} // namespace

QFont designFont(const QWidget &form, const QString &family)
{
    QFont font = form.font();
    if (!QFontDatabase::hasFamily(family)) {
        font.setFamily(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    } else {
        font.setFamily(family);
    }
    font.setStyleHint(QFont::SansSerif);
    // The design height scaled to the display's density, in the display's own pixels.
    const double ratio = pixelRatio(form);
    const int displayPixels =
        durvanik::form::fontHeightAt(static_cast<int>(std::lround(form.logicalDpiY() * ratio)));
    if (ratio == 1.0) {
        font.setPixelSize(displayPixels);
    } else {
        // A fraction of a device-independent pixel: only a point size can say it.
        font.setPointSizeF(displayPixels / ratio * 72.0 / form.logicalDpiY());
    }
    return font;
}

void applyFontAndScale(QWidget &form, const QFont &font)
{
    namespace rules = durvanik::form;
    form.setFont(font);
    // The height of "0" in the font as the display draws it, in display pixels.
    QFont drawn = font;
    drawn.setPixelSize(displayPixelHeight(form, font));
    const int textHeight = QFontMetrics(drawn).height();
    const rules::Placement placement = rules::placeForm(textHeight, pixelRatio(form));
    for (std::size_t i = 0; i < rules::kControls.size(); ++i) {
        const QString name = qttext::latin1(rules::kControls[i].name);
        if (auto *child = form.findChild<QWidget *>(name, Qt::FindDirectChildrenOnly)) {
            const rules::Rect &r = placement.controls[i];
            child->setGeometry(r.x, r.y, r.width, r.height);
        }
    }
    form.setFixedSize(placement.client.width, placement.client.height);
}

void styleMemo(QAbstractScrollArea &memo, bool windowBackground)
{
    QPalette palette = memo.palette();
    if (windowBackground) {
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            palette.setColor(group, QPalette::Base, palette.color(group, QPalette::Window));
        }
    }
    // The text box paints its selection in the inactive colours while it lacks the focus;
    // making them the plain text colours hides the selection until the focus comes back.
    palette.setColor(QPalette::Inactive, QPalette::Highlight,
                     palette.color(QPalette::Inactive, QPalette::Base));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Inactive, QPalette::Text));
    memo.setPalette(palette);
}

namespace {

// On X11 the window manager adds the frame only once the window is mapped, so the outer size
// is known only then. This watches the first moves of a window placed before its frame was
// known and centres it again, once, when the frame appears.
class RecentreWhenFramed final : public QObject
{
public:
    explicit RecentreWhenFramed(QWidget &window) : QObject(&window), m_window(window)
    {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == &m_window &&
            (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
             event->type() == QEvent::Show)) {
            if (m_window.frameGeometry().size() != m_window.size()) {
                m_window.removeEventFilter(this);
                deleteLater();
                centreOnPrimaryScreen(m_window);
            }
        }
        return false;
    }

private:
    QWidget &m_window;
};

} // namespace

void centreOnPrimaryScreen(QWidget &window)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    const QSize screenSize = screen->geometry().size();
    const QSize outer = window.frameGeometry().size();
    if (outer == window.size() && !window.isVisible()) {
        new RecentreWhenFramed(window);
    }
    const durvanik::form::Point at = durvanik::form::centredPosition(
        {screenSize.width(), screenSize.height()}, {outer.width(), outer.height()});
    window.move(at.x, at.y);
}

} // namespace formplatform
