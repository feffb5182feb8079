#pragma once
// Every modal question the window asks goes through this interface, so tests can answer without a
// modal loop.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class QSettings;
class QWidget;

namespace qz {

struct FileType {
    QString label;    // "CSV"
    QString pattern;  // "*.csv"
};

enum class UnsavedAnswer { save, discard, cancel };

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // The chosen path, or nothing when cancelled.
    virtual std::optional<QString> open_file(const std::vector<FileType>& types) = 0;
    // `default_suffix` (".csv") is appended to a name typed without an extension.
    virtual std::optional<QString> save_file(const QString& default_suffix,
                                             const std::vector<FileType>& types) = 0;
    // The file name the next save_file() proposes ("qz_log_2026-12-17_12-30-05.csv"); used once.
    virtual void propose_name(const QString& name) { (void)name; }
    virtual void show_error(const QString& title, const QString& text) = 0;
    virtual void show_info(const QString& title, const QString& text) = 0;
    // Index of the chosen item, or nothing when cancelled.
    virtual std::optional<int> choose(const QString& title, const QStringList& items,
                                      int selected) = 0;
    // As choose(), with the items under headings: `groups[i]` is the heading of items[i], and
    // items of one heading come together.
    virtual std::optional<int> choose_grouped(const QString& title, const QStringList& items,
                                              const QStringList& groups, int selected) {
        (void)groups;
        return choose(title, items, selected);
    }
    // "Guardar / Descartar / Cancelar" about unsaved edits.
    virtual UnsavedAnswer ask_unsaved(const QString& text) = 0;
    // A folder, starting at `start`; nothing when cancelled.
    virtual std::optional<QString> choose_folder(const QString& start) = 0;
    // One line of text typed by the user (may be empty); nothing when cancelled.
    virtual std::optional<QString> ask_text(const QString& title, const QString& label) = 0;
    // A small form: one line of text under each of `labels`, starting as `values`; the texts as
    // typed, or nothing when cancelled.
    virtual std::optional<QStringList> ask_fields(const QString& title, const QStringList& labels,
                                                  const QStringList& values) = 0;
    // A warning with a button that goes ahead (`go_ahead`) and "Cancelar"; true for going ahead.
    virtual bool confirm(const QString& /*title*/, const QString& /*text*/,
                         const QString& /*go_ahead*/) {
        return false;
    }
};

// The real dialogs, parented to `parent`.
class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(QWidget* parent) : parent_(parent) {}
    // File dialogs start in the folder last used for the same kind of file, kept in `settings`.
    void remember_folders_in(QSettings* settings) { settings_ = settings; }
    std::optional<QString> open_file(const std::vector<FileType>& types) override;
    std::optional<QString> save_file(const QString& default_suffix,
                                     const std::vector<FileType>& types) override;
    void propose_name(const QString& name) override { proposed_name_ = name; }
    void show_error(const QString& title, const QString& text) override;
    void show_info(const QString& title, const QString& text) override;
    std::optional<int> choose(const QString& title, const QStringList& items,
                              int selected) override;
    std::optional<int> choose_grouped(const QString& title, const QStringList& items,
                                      const QStringList& groups, int selected) override;
    UnsavedAnswer ask_unsaved(const QString& text) override;
    std::optional<QString> choose_folder(const QString& start) override;
    std::optional<QString> ask_text(const QString& title, const QString& label) override;
    std::optional<QStringList> ask_fields(const QString& title, const QStringList& labels,
                                          const QStringList& values) override;
    bool confirm(const QString& title, const QString& text, const QString& go_ahead) override;

private:
    QString start_folder(const std::vector<FileType>& types) const;
    void remember_folder(const std::vector<FileType>& types, const QString& chosen);

    QWidget* parent_;
    QSettings* settings_ = nullptr;
    QString proposed_name_;
};

// The settings key under which file dialogs remember the folder of files of `type_label` (the
// first FileType's label they are given: "Registros").
QString folder_setting_key(const QString& type_label);

// "{stem}_{yyyy-MM-dd_HH-mm-ss}{suffix}" at the local time now: exports never propose a name
// that overwrites the previous one.
QString dated_file_name(const QString& stem, const QString& suffix);

// Appends `default_suffix` to a path whose file name has no extension.
QString with_default_suffix(const QString& path, const QString& default_suffix);

}  // namespace qz
