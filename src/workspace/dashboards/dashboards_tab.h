#pragma once
// The DASHBOARDS tab: one or more dashboards the user designs, each shown live from the session's
// snapshots. With "Editar" on, widgets are added from a palette, dragged, resized on a grid,
// copied, deleted and configured in the side panel; every change can be undone. Outside edit mode
// nothing moves under the mouse. Dashboards are opened and saved as .qzdash files and the open
// ones are remembered across runs.

#include <QRectF>
#include <QString>
#include <QUndoStack>
#include <QWidget>
#include <optional>
#include <vector>

#include "dashboards/dashboard.h"
#include "definitions/front_page.h"
#include "telemetry/sample_buffer.h"
#include "workspace/dashboards/dashboard_documents.h"
#include "workspace/session/gauge_choice.h"

class QAction;
class QCheckBox;
class QComboBox;
class QMenu;
class QPushButton;
class QSettings;

namespace qz {

class Dialogs;
class DashboardSettingsPanel;
struct DashboardEditResult;
class DashboardView;
class StatusLines;

class DashboardsTab : public QWidget {
    Q_OBJECT
public:
    DashboardsTab(Dialogs& dialogs, StatusLines& lines, QWidget* parent = nullptr);
    ~DashboardsTab() override;

    // The dashboards open now, and the one shown.
    int dashboard_count() const { return documents_.count(); }
    int current_index() const { return documents_.current_index(); }
    void set_current_index(int index);
    const Dashboard& current_dashboard() const;
    // The file the current dashboard was opened from or saved to; empty for none.
    QString current_path() const;
    DashboardView* view() const { return view_; }
    QUndoStack* undo_stack() const;

    // Edits. Each is one undoable step on the current dashboard; outside edit mode they change
    // nothing and return false (or nothing).
    void set_edit_mode(bool on);
    bool edit_mode() const { return edit_mode_; }
    // At (x, y), or without a place in the first free space of the dashboard.
    std::optional<int> add_widget(WidgetKind kind, std::optional<double> x = std::nullopt,
                                  std::optional<double> y = std::nullopt);
    bool place_widget(int index, QRectF place);
    std::optional<int> copy_widget(int index);
    bool delete_widget(int index);
    bool configure_widget(int index, const DashboardWidget& settings);

    // The loaded definition's channels (or a replayed log's), offered to the widgets.
    void set_definition_channels(DefinitionGaugeChannels channels);
    // The loaded definition's first screen; an untouched default dashboard follows it.
    void set_front_page(FrontPage page);

    // Whether raising an alarm also sounds the system bell.
    void set_alarm_sound(bool on);
    bool alarm_sound() const { return alarm_sound_; }

    // The window's menu entries for the tab: "Abrir tablero…", "Guardar tablero" and "Guardar
    // tablero como…" in `file`; the checkable "Sonido de alarma" in `options`.
    void add_file_actions(QMenu& file);
    void add_option_actions(QMenu& options);

    // The current dashboard alone, full screen; again (or Esc) returns it to the tab.
    void toggle_full_screen();
    bool full_screen() const { return full_window_ != nullptr; }

    void save(QSettings& settings) const;
    void restore(QSettings& settings);

public slots:
    void show_snapshot(const SampleBuffer::Snapshot& snapshot);
    // Commands of the tab and of the Archivo menu.
    void new_dashboard();
    void open_file();
    bool open_path(const QString& path);
    void save_file();
    void save_file_as();
    bool save_to(const QString& path);
    void close_current();
    // Before the window closes: each dashboard with unsaved edits is shown and asked about;
    // false when the user cancelled (nothing is closed).
    bool confirm_discard();

signals:
    void edit_mode_changed(bool on);
    void full_screen_changed(bool on);

private:
    QWidget* build_toolbar();
    QWidget* build_side_panel();
    void add_document(Dashboard dashboard, QString path, bool is_default);
    Dashboard default_dashboard() const;
    void show_current();
    void refresh_names();
    void fill_panel(std::optional<int> index);
    // Pushes the edit's dashboard as one undoable step, or shows why it was refused; whether
    // the dashboard changed.
    bool apply_edit(const DashboardEditResult& edit);
    void set_document_dashboard(DashboardDocument* doc, const Dashboard& dashboard);
    std::vector<std::string> offered_channels() const;

    Dialogs& dialogs_;
    StatusLines& lines_;
    DashboardDocuments documents_;
    bool edit_mode_ = false;
    bool alarm_sound_ = false;
    // The alarm text this tab put on the status line, and what the line said before it.
    std::optional<QString> alarm_status_;
    std::size_t alarm_widget_ = 0;  // whose alarm the line shows
    QString status_before_alarm_;
    Color color_before_alarm_;
    DefinitionGaugeChannels definition_;
    FrontPage front_page_;
    SampleBuffer::Snapshot last_snapshot_;

    DashboardView* view_ = nullptr;
    QWidget* view_holder_ = nullptr;
    QWidget* full_window_ = nullptr;
    QComboBox* chooser_ = nullptr;
    QCheckBox* edit_switch_ = nullptr;
    QAction* alarm_action_ = nullptr;
    QWidget* side_panel_ = nullptr;
    DashboardSettingsPanel* settings_panel_ = nullptr;
    QPushButton* undo_button_ = nullptr;
    QPushButton* redo_button_ = nullptr;
};

}  // namespace qz
