/*
 * Builds the main window and wires its controls to the App commands. The constructor puts up a
 * splash, creates the TextValue objects, then builds style, menu, header and body in an order that
 * matters: labels and combos are bound to values that must already exist, and the body goes into
 * the layout the header installs. Menu entries and buttons run their commands through guarded with
 * a command name. Samples arrive through the transport's callback into the shared buffer, while a
 * timer drives refresh_live_ui on the window's side. The window stays hidden until the splash
 * timer shows it.
 */
#include "workspace/app.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "widgets/palette.h"
#include "widgets/screen_geometry.h"
#include "widgets/tooltip.h"
#include "workspace/app_constants.h"
#include "workspace/command_guard.h"
#include "workspace/style_helpers.h"

namespace qz {

// The directory is resolved through symbolic links first, so a program started by a link still
// finds the assets folder beside the real binary, not beside the link.
QString asset_dir() {
    return QDir(QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath())
        .filePath("assets");
}

namespace {

QString css(const Color& colour) {
    return colour.qname();
}

}  // namespace

// map_b is cloned from map_a, which works because the class declares map_a first and members are
// built in declaration order. With no dialogs given, QtDialogs gets this window, whose QMainWindow
// base is already built by then.
App::App(std::unique_ptr<Dialogs> dialogs)
    : map_a("Base Map"),
      map_b(map_a.clone("Comparison Map")),
      dialogs_(dialogs ? std::move(dialogs) : std::make_unique<QtDialogs>(this)) {
    // Comes first so the splash is painted before the rest of the constructor keeps the thread
    // busy.
    _show_splash();
    setWindowTitle(APP_NAME + "  |  v" + VERSION);
    // Must precede the label text below and _build_body, which both read runtime.label().
    runtime = detect_runtime();
    const WindowSize size = desktop_window_size(*this);
    resize(size.width, size.height);
    // Set after resize: Qt enlarges a window that is below its minimum, so a computed size of 1000
    // by 700 would end as 1100 by 720.
    setMinimumSize(1100, 720);
    // Qt converts point sizes at the screen's logical pixels per inch; nothing else to scale.

    transport = std::make_unique<EcuTransport>([this](const Sample& s) { receive_sample(s); });

    // The values below are children of the window, which deletes them. They are created before the
    // builders because those pass them to bind; footer_var is the exception and is made in
    // _build_body.
    const QString label_text = QString::fromStdString(runtime.label());
    status_var = new TextValue("DESCONECTADO · " + label_text, this);
    port_var = new TextValue({}, this);
    protocol_var = new TextValue(
        QString::fromUtf8(DEFAULT_PROTOCOL.data(), static_cast<int>(DEFAULT_PROTOCOL.size())),
        this);
    hover_var = new TextValue("Pasa el ratón sobre un dato para ver qué significa", this);
    displacement_var = new TextValue("2.0", this);
    ve_var = new TextValue("85", this);
    view_var = new TextValue("3d", this);
    rate_var = new TextValue("Sin muestras ECU válidas", this);

    _configure_style();
    _build_menu();
    _build_header();
    _build_body();
    // Runs last of the building steps, when port_combo, port_var and footer_var all exist.
    refresh_ports();

    // Single shot means one refresh per start, so a slow refresh cannot make ticks pile up. A
    // further refresh needs the timer to be started again.
    tick_timer_.setSingleShot(true);
    connect(&tick_timer_, &QTimer::timeout, this,
            [this] { guarded("refresh_live_ui", [this] { refresh_live_ui(); }); });
    tick_timer_.start(TICK_MS);
}

// The transport's callback calls receive_sample on this object, so the link is closed while
// samples is still alive. The splash has no parent and is deleted here if the window goes before
// its timer fires; after _close_splash the pointer is null and the delete does nothing.
App::~App() {
    tick_timer_.stop();
    if (transport && transport->connected()) transport->disconnect();
    delete splash;
}

// Must stay free of widget access: it runs on the reader thread, and Qt widgets may be used only
// from the GUI thread.
void App::receive_sample(const Sample& sample) {
    samples.append(sample);
}

// Shows a frameless 1080 by 505 label in place of the main window, with the cover image or,
// failing that, the program name.
void App::_show_splash() {
    hide();
    auto* window = new QLabel(
        nullptr, Qt::FramelessWindowHint | Qt::BypassWindowManagerHint | Qt::WindowStaysOnTopHint);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setFixedSize(1080, 505);
    window->setAlignment(Qt::AlignCenter);
    window->setStyleSheet(QString("QLabel { background: %1; }").arg(css(COLORS.bg)));
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen the splash's own size stands in, which puts it at 0, 0. On a 1920 by 1080
    // screen it lands at x = 420 and y = 287, the half pixel being dropped; a screen smaller than
    // the splash would give a negative offset, which max raises to 0.
    const QSize screen_size = screen ? screen->size() : QSize(1080, 505);
    window->move(std::max(0, (screen_size.width() - 1080) / 2),
                 std::max(0, (screen_size.height() - 505) / 2));

    const QString cover = QDir(asset_dir()).filePath("qz-motor-cover.gif");
    QPixmap image;
    // A file that exists but does not decode as GIF also takes the text branch. A pixmap holds a
    // single frame, so an animated cover stands still.
    if (QFileInfo::exists(cover) && image.load(cover, "GIF")) {
        _splash_image = image;
        window->setPixmap(_splash_image);  // centred; cut at the edges when larger
    } else {
        // The second style sheet replaces the first one whole, so the background has to be given
        // again along with the text color.
        window->setText(APP_NAME);
        window->setFont(arial(38, true));
        window->setStyleSheet(
            QString("QLabel { background: %1; color: %2; }").arg(css(COLORS.bg), css(COLORS.blue)));
    }
    splash = window;
    window->show();
    // The event loop may not be running yet, so pending events are handled here to get the splash
    // drawn.
    QCoreApplication::processEvents();
    // The timeout is delivered by event processing, so the splash stays up longer than SPLASH_MS
    // if building the window takes longer. With this as context, the call is dropped if the window
    // is destroyed first.
    QTimer::singleShot(SPLASH_MS, this, [this] { _close_splash(); });
}

// Clearing the pointer keeps the destructor from deleting the splash twice. The show call ends the
// hiding begun in _show_splash.
void App::_close_splash() {
    delete splash;
    splash = nullptr;
    show();
}

void App::_configure_style() {
    // Fusion is Qt's flat base theme; the sheet gives it the program's colours and spacings.
    QStyle* fusion = QStyleFactory::create("Fusion");
    // QWidget::setStyle does not take ownership, so without a parent the style would leak.
    fusion->setParent(this);  // the window owns its style
    setStyle(fusion);
    // The numbered places are, in order: bg, panel, silver, blue, panel2, white. The sheet reaches
    // child widgets too, and a sheet set on a child itself, such as a page or a card, takes
    // precedence there.
    setStyleSheet(QString(R"(
QMainWindow { background: %1; }
QTabWidget::pane { background: %1; border: 0; }
QTabWidget > QWidget { background: %1; }
QTabBar::tab { background: %2; color: %3; padding: 8px 18px; border: 0; }
QTabBar::tab:selected { background: %4; color: white; }
QPushButton { background: %5; color: %6; border: 0; padding: 8px; }
QPushButton:hover { background: %4; }
QComboBox { background: %5; color: %6; }
QComboBox QAbstractItemView { background: %5; color: %6; }
QTableView { background: %2; color: %3; border: 0; gridline-color: %2; }
QHeaderView { background: %2; border: 0; }
QHeaderView::section { background: %5; color: %4; border: 0; }
QTableCornerButton::section { background: %2; border: 0; }
QMenuBar { background: %2; color: %6; }
QMenuBar::item:selected { background: %4; }
QMenu { background: %2; color: %6; }
QMenu::item:selected { background: %4; }
)")
                      .arg(css(COLORS.bg), css(COLORS.panel), css(COLORS.silver), css(COLORS.blue),
                           css(COLORS.panel2), css(COLORS.white)));
}

void App::_build_menu() {
    QMenu* file = menuBar()->addMenu("Archivo");
    file->setTearOffEnabled(false);
    // The lambda keeps the name pointer, not a copy of the text, so callers must pass a string
    // that outlives the menu, as the literals here do.
    auto add = [this](QMenu* menu, const QString& text, const char* name, void (App::*command)()) {
        menu->addAction(text, this,
                        [this, name, command] { guarded(name, [&] { (this->*command)(); }); });
    };
    add(file, "Abrir mapa…", "open_map", &App::open_map);
    add(file, "Cargar definición ECU (.ini)…", "load_definition", &App::load_definition);
    add(file, "Guardar mapa…", "save_map", &App::save_map);
    file->addSeparator();
    add(file, "Exportar log CSV…", "export_csv", &App::export_csv);
    add(file, "Exportar resumen PDF…", "export_pdf", &App::export_pdf);
    file->addSeparator();
    file->addAction("Salir", this, [this] { close(); });

    // These actions sit directly on the menu bar with no drop-down, so a click runs the command at
    // once.
    auto bar_command = [this](const QString& text, const char* name, void (App::*command)()) {
        QAction* action = menuBar()->addAction(text);
        connect(action, &QAction::triggered, this,
                [this, name, command] { guarded(name, [&] { (this->*command)(); }); });
    };
    bar_command("Conexión", "toggle_connection", &App::toggle_connection);
    bar_command("Manual y funciones", "show_manual", &App::show_manual);
    bar_command("Ayuda", "show_about", &App::show_about);
}

// Must run before _build_body: it installs the central widget and the vertical layout to which the
// body and footer are added. The fixed height of 82 less the margins of 16 and 8 leaves 58 pixels
// for the logo and the controls.
void App::_build_header() {
    // Header, body and footer stack in the central widget.
    auto* central = new QWidget;
    central->setObjectName("central");
    central->setStyleSheet(QString("QWidget#central { background: %1; }").arg(css(COLORS.bg)));
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setCentralWidget(central);

    auto* header = new QFrame;
    header->setObjectName("header");
    header->setFixedHeight(82);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(22, 16, 22, 8);
    row->setSpacing(0);

    auto* logo = new QHBoxLayout;
    logo->setSpacing(0);
    logo->addWidget(styled_label("QZ", COLORS.blue, COLORS.bg, arial(34, true)), 0,
                    Qt::AlignVCenter);
    logo->addWidget(styled_label(" MOTOR", COLORS.white, COLORS.bg, arial(27, true)), 0,
                    Qt::AlignVCenter);
    QLabel* garage = styled_label(" GARAGE", COLORS.red, COLORS.bg, arial(17, true));
    // The top margin pushes the smallest of the three words down, since centering alone would
    // leave it level with the middle of the larger ones.
    garage->setContentsMargins(0, 17, 0, 0);
    logo->addWidget(garage, 0, Qt::AlignVCenter);
    row->addLayout(logo);
    row->addStretch(1);

    auto* right = new QVBoxLayout;
    right->setSpacing(0);
    right->setContentsMargins(0, 0, 0, 0);
    connection_label = styled_label({}, COLORS.muted, COLORS.bg, arial(10, true));
    bind(connection_label, status_var);
    // Needs connection_label, so it cannot move above the label's creation.
    _set_status_colour(COLORS.muted);
    right->addWidget(connection_label, 0, Qt::AlignRight | Qt::AlignTop);
    right->addSpacing(8);
    auto* controls = new QHBoxLayout;
    controls->setSpacing(0);
    right->addLayout(controls);
    right->addSpacing(8);
    right->addStretch(1);
    row->addLayout(right);
    column->addWidget(header);

    // The controls row.
    protocol_combo = new QComboBox;
    // The keys are added before bind, so the list is filled when the combo is tied to
    // protocol_var. The length is passed explicitly, so a key needs no terminating zero.
    for (const auto& entry : PROTOCOLS)
        protocol_combo->addItem(
            QString::fromUtf8(entry.key.data(), static_cast<int>(entry.key.size())));
    protocol_combo->setMinimumContentsLength(28);
    // The width follows the 28 character minimum instead of the longest entry, so a long name
    // cannot push the header wider.
    protocol_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    bind(protocol_combo, protocol_var);
    port_combo = new QComboBox;
    port_combo->setMinimumContentsLength(18);
    port_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    bind(port_combo, port_var);
    refresh_btn = new QPushButton("Actualizar");
    connect_btn = new QPushButton("Conectar");
    connect(refresh_btn, &QPushButton::clicked, this,
            [this] { guarded("refresh_ports", [this] { refresh_ports(); }); });
    connect(connect_btn, &QPushButton::clicked, this,
            [this] { guarded("toggle_connection", [this] { toggle_connection(); }); });
    controls->addSpacing(5);
    controls->addWidget(protocol_combo);
    controls->addSpacing(10);
    controls->addWidget(port_combo);
    controls->addSpacing(8);
    controls->addWidget(refresh_btn);
    controls->addSpacing(6);
    controls->addWidget(connect_btn);
    controls->addSpacing(3);
    Tooltip::attach(protocol_combo,
                    "Perfil de comunicación. Selecciona el firmware antes de conectar.");
    Tooltip::attach(
        port_combo,
        "Puerto USB/Bluetooth real detectado. Sin ECU conectada no se muestran valores.");
    Tooltip::attach(refresh_btn, "Vuelve a buscar puertos serie conectados.");
    Tooltip::attach(
        connect_btn,
        "Conecta en modo lectura. Las escrituras ECU están bloqueadas en esta versión.");
}

// Adds the tabs and the footer below the header. The body has the stretch factor and the other two
// have fixed heights, so it takes the rest: in a central widget 700 pixels high, 700 - 82 - 28 =
// 590.
void App::_build_body() {
    auto* column = static_cast<QVBoxLayout*>(centralWidget()->layout());
    auto* body = new QWidget;
    auto* body_layout = new QVBoxLayout(body);
    body_layout->setContentsMargins(18, 0, 18, 10);
    notebook = new QTabWidget;
    notebook->setDocumentMode(true);
    body_layout->addWidget(notebook);
    column->addWidget(body, 1);

    // The sheet selects by object name, so the background applies to the page itself and is not
    // forced on the widgets inside it.
    auto page = [this](const QString& title) {
        auto* tab = new QWidget;
        tab->setObjectName("page");
        tab->setStyleSheet(QString("QWidget#page { background: %1; }").arg(css(COLORS.bg)));
        notebook->addTab(tab, title);
        return tab;
    };
    // The pages are created before the builders run, and the order of these calls is the order of
    // the tabs.
    live_tab = page("PANEL EN VIVO");
    map_tab = page("EDITOR DE MAPAS");
    log_tab = page("REGISTRO Y ANÁLISIS");
    compare_tab = page("COMPARAR MAPAS");
    help_tab = page("MANUAL Y FUNCIONES");
    _build_live();
    _build_map();
    _build_log();
    _build_compare();
    _build_help();
    notebook->setCurrentIndex(0);

    auto* footer = new QFrame;
    footer->setFixedHeight(28);
    footer->setObjectName("footer");
    footer->setStyleSheet(QString("QFrame#footer { background: %1; }").arg(css(COLORS.panel2)));
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    QLabel* fixed =
        styled_label("USB / ELM327 · MS1 / MS2 / MS3 · Microsquirt", COLORS.muted, COLORS.panel2);
    fixed->setContentsMargins(14, 0, 14, 0);
    hover_label = styled_label({}, COLORS.blue, COLORS.panel2);
    hover_label->setContentsMargins(14, 0, 14, 0);
    // The hover line takes what the other two leave; a longer text is cut at the right.
    hover_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    hover_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    bind(hover_label, hover_var);
    // Created here, so code that runs before this point in construction must not use footer_var.
    footer_var = new TextValue(QString::fromStdString(runtime.label()) +
                                   "   |   Puerto: sin ECU   |   esperando hardware real",
                               this);
    footer_label = styled_label({}, COLORS.silver, COLORS.panel2);
    footer_label->setContentsMargins(14, 0, 14, 0);
    bind(footer_label, footer_var);
    row->addWidget(fixed);
    row->addWidget(hover_label, 1);
    row->addWidget(footer_label);
    column->addWidget(footer);
}

// The parent must already have a QGridLayout, because the cast below is unchecked. The returned
// card has a vertical layout that holds its title, so content added to that layout lands
// underneath. The grid receives a holder around the card, whose 8 pixel margins put two neighbors
// 16 pixels apart, plus the grid's own spacing.
QFrame* App::_card(QWidget* parent, const QString& title, int row, int col, int col_span) {
    auto* card = new QFrame;
    card->setObjectName("card");
    card->setStyleSheet(
        QString("QFrame#card { background: %1; border: 0; }").arg(css(COLORS.panel)));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(0);
    layout->addWidget(styled_label(title, COLORS.blue, COLORS.panel, arial(10, true)));
    auto* grid = static_cast<QGridLayout*>(parent->layout());
    auto* holder = new QWidget;
    auto* holder_layout = new QVBoxLayout(holder);
    holder_layout->setContentsMargins(8, 8, 8, 8);
    holder_layout->addWidget(card);
    grid->addWidget(holder, row, col, 1, col_span);
    return card;
}

// Leaves the box read-only whatever state it was in before. quick_status must already exist.
void App::_set_quick(const QString& text) {
    quick_status->setReadOnly(false);
    quick_status->clear();
    quick_status->setPlainText(text);
    quick_status->setReadOnly(true);
}

// The color is kept as well as applied, so status_colour() can report it without reading the
// label's style.
void App::_set_status_colour(const Color& colour) {
    status_colour_ = colour;
    set_label_colours(connection_label, colour.qname(), COLORS.bg);
}

// The button has no parent at first and gets one from the widget that owns the row's layout. Two
// buttons in a row stand 4 + 4 = 8 pixels apart, plus any spacing of the layout. The name pointer
// is kept for later clicks, so it must outlive the button.
QPushButton* App::_command_button(QHBoxLayout* row, const QString& text, const char* name,
                                  void (App::*command)()) {
    auto* button = new QPushButton(text);
    connect(button, &QPushButton::clicked, this,
            [this, name, command] { guarded(name, [&] { (this->*command)(); }); });
    row->addSpacing(4);
    row->addWidget(button);
    row->addSpacing(4);
    return button;
}

Color App::status_colour() const {
    return status_colour_;
}

void App::show_manual() {
    notebook->setCurrentWidget(help_tab);
}

}  // namespace qz
