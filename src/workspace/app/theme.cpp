#include "workspace/app/theme.h"

#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include "widgets/palette.h"

namespace qz {

void apply_theme(QWidget& window) {
    // Fusion is Qt's flat base theme; the sheet gives it the program's colors and spacings.
    // Dialogs are the window's children and take the sheet too, so they get the whole dark look
    // rather than a mix of dark buttons on light boxes. Labels, check boxes and fields that set no
    // colors of their own take light text here: the platform's black would vanish on the panels.
    QStyle* fusion = QStyleFactory::create("Fusion");
    fusion->setParent(&window);  // the window owns its style
    window.setStyle(fusion);
    window.setStyleSheet(QString(R"(
QMainWindow { background: %1; }
QWidget#live_panel, QWidget#map_editor_tab, QWidget#log_tab, QWidget#compare_tab,
QWidget#manual_tab, QWidget#channels_tab { background: %1; }
QTabWidget::pane { background: %1; border: 0; }
QTabWidget > QWidget { background: %1; }
QTabBar::tab { background: %2; color: %3; padding: 8px 18px; border: 0; }
QTabBar::tab:selected { background: %4; color: white; }
QTabBar { qproperty-drawBase: 0; background: %1; border: 0; }
QPushButton { background: %5; color: %6; border: 0; padding: 8px; }
QPushButton:hover { background: %4; }
QPushButton:disabled { background: %2; color: %7; }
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
QScrollBar:vertical { background: %2; width: 10px; margin: 0; }
QScrollBar::handle:vertical { background: %5; min-height: 24px; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }
QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }
QDialog { background: %2; color: %6; }
QDialog QLabel { color: %6; background: transparent; }
QDialog QListView, QDialog QTreeView, QDialog QLineEdit { background: %5; color: %6; border: 0; }
QDialog QPushButton { min-width: 72px; padding: 6px 12px; }
QToolBar { background: %1; border: 0; spacing: 1px; }
QToolButton { background: %5; color: %6; border: 0; padding: 3px 5px; }
QToolButton:hover { background: %4; }
QToolButton:disabled { color: %7; }
QLabel#map_table_axes { color: %3; padding: 2px 0; }
QLabel, QCheckBox, QRadioButton, QGroupBox { color: %3; }
QLabel:disabled, QCheckBox:disabled, QRadioButton:disabled { color: %7; }
QLineEdit, QAbstractSpinBox { background: %5; color: %6; border: 1px solid %8; padding: 0 3px;
  selection-background-color: %4; selection-color: white; }
QLineEdit:disabled, QAbstractSpinBox:disabled { background: %2; color: %7; }
QComboBox:editable { background: %5; color: %6; }
QComboBox:disabled { background: %2; color: %7; }
QPlainTextEdit, QTextEdit, QListView, QTreeView { background: %2; color: %3; }
)")
                             .arg(COLORS.bg.qname(), COLORS.panel.qname(), COLORS.silver.qname(),
                                  COLORS.blue.qname(), COLORS.panel2.qname(), COLORS.white.qname(),
                                  COLORS.muted.qname(), COLORS.grid.qname()));
}

}  // namespace qz
