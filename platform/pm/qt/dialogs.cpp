// Dialogs from templates in the program's resource table: a top-level tool window with real
// Qt controls placed by dialog units, y counted upward from the dialog's bottom-left corner.
#include "platform/pm/qt/dialog_fonts.h"
#include "platform/pm/qt/dialog_style.h"
#include "platform/pm/qt/start_ahead.h"
#include "platform/pm/qt/widgets.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>

namespace pm::qt {

namespace {
std::mutex resourceMutex;
const PMRESOURCE* resourceTable = nullptr;
ULONG resourceCount = 0;

const DLGTEMPLATEDEF* FindTemplate(ULONG id) {
    std::lock_guard<std::mutex> lock(resourceMutex);
    for (ULONG i = 0; i < resourceCount; ++i)
        if (resourceTable[i].type == RT_DIALOG && resourceTable[i].id == id)
            return static_cast<const DLGTEMPLATEDEF*>(resourceTable[i].data);
    return nullptr;
}

QString FromPm(PCSZ text) {
    return QString::fromLocal8Bit(text ? text : "");
}

void KeepText(HWND item, const QString& text) {
    if (auto rec = FindWindow(item)) {
        std::lock_guard<std::mutex> lock(rec->mutex);
        rec->text = text.toLocal8Bit().toStdString();
    }
}

// One control for a template item; nullptr for a class or style we do not build.
// A radio button of a group made by the template: a click checks it (never clears it) and
// clears the others of its group. Qt's own exclusive groups would let Tab visit only the
// checked button, where every WS_TABSTOP item must be a Tab stop.
class RadioButton : public QRadioButton {
  public:
    using QRadioButton::QRadioButton;

  protected:
    void nextCheckState() override { setChecked(true); }
};

using RadioGroup = std::shared_ptr<std::vector<QRadioButton*>>;

QWidget* MakeControl(HWND dialog, HWND item, const DLGITEMDEF& d, QWidget* parent,
                     RadioGroup& radioGroup) {
    const ULONG id = d.id;
    const ULONG kind = d.style & 0x000f;
    if (d.windowClass == WC_ENTRYFIELD) {
        auto* edit = new QLineEdit(FromPm(d.text), parent);
        Qt::Alignment a = (d.style & ES_RIGHT)    ? Qt::AlignRight
                          : (d.style & ES_CENTER) ? Qt::AlignHCenter
                                                  : Qt::AlignLeft;
        edit->setAlignment(a | Qt::AlignVCenter);
        edit->setReadOnly(d.style & ES_READONLY);
        // Template entry fields are barely a text line high: a thin border and no padding.
        edit->setStyle(TemplateEntryStyle());
        edit->setTextMargins(0, 0, 0, 0);
        edit->setContentsMargins(0, 0, 0, 0);
        QObject::connect(edit, &QLineEdit::textChanged,
                         [item](const QString& text) { KeepText(item, text); });
        return edit;
    }
    if (d.windowClass == WC_BUTTON) {
        if (kind == BS_PUSHBUTTON) {
            auto* button = new QPushButton(FromPm(d.text), parent);
            button->setAutoDefault(false);
            button->setDefault(d.style & BS_DEFAULT);
            QObject::connect(button, &QPushButton::clicked, [dialog, id] {
                WinPostMsg(dialog, WM_COMMAND, MPFROMSHORT(id),
                           MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE));
            });
            return button;
        }
        QAbstractButton* button = nullptr;
        if (kind == BS_AUTORADIOBUTTON || kind == BS_RADIOBUTTON) {
            auto* radio = new RadioButton(FromPm(d.text), parent);
            radio->setStyle(TemplateButtonStyle());
            radio->setAutoExclusive(false);
            if (!radioGroup)
                radioGroup = std::make_shared<std::vector<QRadioButton*>>();
            radioGroup->push_back(radio);
            QObject::connect(radio, &QAbstractButton::toggled,
                             [radio, group = radioGroup](bool on) {
                                 if (on)
                                     for (QRadioButton* other : *group)
                                         if (other != radio)
                                             other->setChecked(false);
                             });
            button = radio;
        } else if (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX) {
            button = new QCheckBox(FromPm(d.text), parent);
            button->setStyle(TemplateButtonStyle());
        } else {
            return nullptr;
        }
        QObject::connect(button, &QAbstractButton::clicked, [dialog, item, id] {
            WinPostMsg(dialog, WM_CONTROL, MPFROM2SHORT(id, BN_CLICKED), MPFROMLONG(item));
        });
        return button;
    }
    if (d.windowClass == WC_STATIC) {
        if (d.style & SS_GROUPBOX) {
            auto* group = new QGroupBox(FromPm(d.text), parent);
            group->setAttribute(Qt::WA_TransparentForMouseEvents);
            return group;
        }
        auto* label = new QLabel(FromPm(d.text), parent);
        Qt::Alignment a = (d.style & DT_RIGHT)    ? Qt::AlignRight
                          : (d.style & DT_CENTER) ? Qt::AlignHCenter
                                                  : Qt::AlignLeft;
        label->setAlignment(a | Qt::AlignTop);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        return label;
    }
    return nullptr;
}

int Pels(double units, double unit) {
    return int(std::lround(units * unit));
}
} // namespace

} // namespace pm::qt

using namespace pm::qt;

// WinBindResources: the table the program links in; hmod is not used (one executable).
BOOL WinBindResources(HMODULE hmod, const PMRESOURCE* table, ULONG count) {
    if (table == nullptr && count > 0)
        return FALSE;
    std::lock_guard<std::mutex> lock(resourceMutex);
    resourceTable = table;
    resourceCount = count;
    return TRUE;
}

// WinLoadDlg: a modeless dialog from template idDlg: a top-level tool window (title bar as the
// frame flags say; FS_DLGBORDER a fixed border) at the template's place, moved as little as
// keeps it on the screen, whose controls sit at the template's places in dialog units of the
// template's font. The template's size is the area inside the border
// and title bar. Radio buttons between two WS_GROUP items form one exclusive group, none
// checked; Tab follows the WS_TABSTOP items in template order. WM_INITDLG is sent before
// the dialog shows (WS_VISIBLE). Clicks are posted: push buttons as WM_COMMAND (id,
// CMDSRC_PUSHBUTTON), radio and check boxes as WM_CONTROL (id, BN_CLICKED). GUI thread only.
HWND WinLoadDlg(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg,
                PVOID pCreateParams) {
    const DLGTEMPLATEDEF* t = FindTemplate(idDlg);
    if (!t || !pm::GuiIsCurrentThread() || (t->itemCount > 0 && t->items == nullptr))
        return NULLHANDLE;
    auto queue = pm::CurrentThreadQueue();
    auto dlg = std::make_shared<pm::Window>();
    dlg->kind = pm::WindowKind::Dialog;
    dlg->proc = pfnDlgProc ? pfnDlgProc : WinDefDlgProc;
    dlg->parent = HWND_DESKTOP;
    dlg->owner = hwndOwner;
    dlg->id = t->id;
    dlg->style = t->style;
    ULONG fcf = t->createFlags | ((t->style & FS_DLGBORDER) ? FCF_DLGBORDER : 0);
    dlg->createFlags = fcf;
    dlg->queue = queue;
    dlg->text = t->title ? t->title : "";
    HWND hwnd = pm::AddWindow(dlg);

    auto* top = new FrameWidget(hwnd, fcf, true);
    top->setWindowTitle(FromPm(t->title));
    AwaitFontList();
    const QFont font = FontFromName(t->font);
    top->setFont(font);
    RegisterWidget(hwnd, top);
    const DialogUnits du = DialogUnitsOf(font);
    const Margins in = top->insets();
    const int contentW = Pels(t->cx, du.x), contentH = Pels(t->cy, du.y);

    AwaitSessionBus(); // labels reach for the session bus
    std::vector<QWidget*> controls, tabStops;
    RadioGroup radioGroup;
    for (ULONG i = 0; i < t->itemCount; ++i) {
        const DLGITEMDEF& d = t->items[i];
        if (d.style & WS_GROUP)
            radioGroup = nullptr; // a new group starts here
        auto item = std::make_shared<pm::Window>();
        item->kind = pm::WindowKind::DialogItem;
        item->parent = hwnd;
        item->owner = hwnd;
        item->id = d.id;
        item->style = d.style;
        item->queue = queue;
        item->text = d.text ? d.text : "";
        HWND hItem = pm::AddWindow(item);
        QWidget* w = MakeControl(hwnd, hItem, d, top, radioGroup);
        if (!w) {
            pm::RemoveWindow(hItem);
            continue;
        }
        // A control in the dialog's own font inherits it: set again, it would cost each control
        // a font change of its own on the way to the first window.
        if (const QFont own = d.font ? FontFromName(d.font) : font; own != font)
            w->setFont(own);
        const int left = Pels(d.x, du.x), right = Pels(d.x + d.cx, du.x);
        const int bottom = Pels(d.y, du.y), topEdge = Pels(d.y + d.cy, du.y);
        QRect place(in.left + left, in.top + contentH - topEdge, right - left, topEdge - bottom);
        if (d.windowClass == WC_ENTRYFIELD && (d.style & ES_MARGIN)) {
            const QMargins m = EntryMarginsFor(w->font(), place.height());
            SetOutsideMargins(w, m);
            place = place.marginsAdded(m);
        }
        w->setGeometry(place);
        w->setEnabled(!(d.style & WS_DISABLED));
        w->setVisible(d.style & WS_VISIBLE);
        if (d.style & WS_TABSTOP) {
            w->setFocusPolicy(Qt::StrongFocus);
            tabStops.push_back(w);
        } else if (qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractButton*>(w)) {
            w->setFocusPolicy(Qt::ClickFocus);
        }
        ServeSentCallsBeforePaint(w);
        RegisterWidget(hItem, w);
        controls.push_back(w);
    }
    // The first item is topmost, as in the template's z-order.
    for (auto it = controls.rbegin(); it != controls.rend(); ++it)
        (*it)->raise();
    for (size_t i = 1; i < tabStops.size(); ++i)
        QWidget::setTabOrder(tabStops[i - 1], tabStops[i]);

    // Template place relative to the desktop; outer size = content + decorations, in pels.
    Margins wm = WindowManagerMargins(top, fcf);
    const LONG outerW = ToPels(contentW + in.left + in.right + wm.left + wm.right);
    const LONG outerH = ToPels(contentH + in.top + in.bottom + wm.top + wm.bottom);
    const double ratio = PelRatio();
    // The template's place suits the screen it was laid out for; on a smaller (or more
    // scaled) one it would leave the dialog beyond an edge, out of the user's reach.
    LONG x = Pels(t->x, du.x * ratio), y = Pels(t->y, du.y * ratio);
    FitOnScreen(&x, &y, outerW, outerH);
    WinSetWindowPos(hwnd, HWND_TOP, x, y, outerW, outerH, SWP_MOVE | SWP_SIZE);

    HWND focus = t->focusItem ? WinWindowFromID(hwnd, t->focusItem) : NULLHANDLE;
    MRESULT keep = pm::CallProc(dlg, WM_INITDLG, MPFROMLONG(focus), pCreateParams);
    if (!pm::FindWindow(hwnd))
        return NULLHANDLE; // the procedure destroyed it
    if (t->style & WS_VISIBLE)
        top->show();
    if (!keep) { // FALSE: the platform sets the focus
        QWidget* f = focus ? WidgetOf(focus) : (tabStops.empty() ? nullptr : tabStops.front());
        if (f)
            f->setFocus();
    }
    return hwnd;
}

// WinDefDlgProc: WM_COMMAND and WM_CLOSE dismiss the dialog (hide it); WM_INITDLG gives FALSE.
MRESULT WinDefDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_COMMAND:
        WinDismissDlg(hwndDlg, SHORT1FROMMP(mp1));
        return nullptr;
    case WM_CLOSE:
        WinDismissDlg(hwndDlg, DID_CANCEL);
        return nullptr;
    default:
        return nullptr;
    }
}

// WinDismissDlg: hides the dialog; the handle stays valid until WinDestroyWindow.
BOOL WinDismissDlg(HWND hwndDlg, ULONG usResult) {
    auto rec = pm::FindWindow(hwndDlg);
    if (!rec || rec->kind != pm::WindowKind::Dialog)
        return FALSE;
    return WinShowWindow(hwndDlg, FALSE);
}

// WinQueryDlgItemText: the item's text into lMaxText bytes, at most lMaxText - 1 characters and
// a terminating zero; gives the characters copied (0 and an empty text for an unknown item).
ULONG WinQueryDlgItemText(HWND hwndDlg, ULONG idItem, LONG lMaxText, PSZ pszText) {
    HWND item = WinWindowFromID(hwndDlg, idItem);
    if (item == NULLHANDLE) {
        if (pszText && lMaxText > 0)
            pszText[0] = '\0';
        return 0;
    }
    return ULONG(WinQueryWindowText(item, lMaxText, pszText));
}

// WinSetDlgItemText: sets the item's text (from another thread: a call into the owner).
BOOL WinSetDlgItemText(HWND hwndDlg, ULONG idItem, PCSZ pszText) {
    HWND item = WinWindowFromID(hwndDlg, idItem);
    return item != NULLHANDLE && WinSetWindowText(item, pszText) ? TRUE : FALSE;
}
