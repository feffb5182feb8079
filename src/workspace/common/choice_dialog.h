#pragma once
// The list a user picks one entry from (the table of a tune, the poll rate): a filter box over a
// list that may be split under headings, at a size where long entries show whole.

#include <QDialog>
#include <QStringList>

#include <optional>

class QLineEdit;
class QListWidget;

namespace qz {

class ChoiceDialog : public QDialog {
    Q_OBJECT
public:
    // `groups`, when given, holds the heading of each item; items of one heading come together
    // and each heading is shown once above them. `selected` is preselected and scrolled to.
    ChoiceDialog(const QString& title, const QStringList& items, const QStringList& groups,
                 int selected, QWidget* parent = nullptr);

    // The chosen item's index in `items`, or nothing.
    std::optional<int> chosen() const;
    // Hides the items (and headings left empty) whose text lacks `text`, any letter case.
    void filter(const QString& text);
    // Items the filter lets through.
    int visible_items() const;

private:
    QLineEdit* filter_;
    QListWidget* list_;
};

}  // namespace qz
