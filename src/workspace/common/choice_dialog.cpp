/*
 * Lets the user pick one entry from a list, with optional group headings and a filter field above
 * it. Headings and entries share a single list widget, so a row number is not an entry number;
 * each row instead carries its entry's index, or -1 for a heading, and the other methods go by
 * that. Typing hides rows rather than removing them and moves the current row to a match when
 * needed. After the dialog closes, the caller reads the result through chosen().
 */
#include "workspace/common/choice_dialog.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace qz {

namespace {

constexpr int INDEX_ROLE = Qt::UserRole + 1;  // the item's index; -1 on a heading

}  // namespace

// `groups` runs parallel to `items` and may be shorter or empty; entries beyond its end get no
// heading of their own. A `selected` outside the list simply preselects nothing.
ChoiceDialog::ChoiceDialog(const QString& title, const QStringList& items,
                           const QStringList& groups, int selected, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(title);
    setObjectName("choice_dialog");
    auto* layout = new QVBoxLayout(this);
    filter_ = new QLineEdit(this);
    filter_->setObjectName("choice_filter");
    filter_->setPlaceholderText("Filtrar por nombre…");
    filter_->setClearButtonEnabled(true);
    layout->addWidget(filter_);
    list_ = new QListWidget(this);
    list_->setObjectName("choice_list");
    list_->setUniformItemSizes(true);
    layout->addWidget(list_);

    QListWidgetItem* preselected = nullptr;
    QString heading;
    for (int i = 0; i < items.size(); ++i) {
        // A heading is added whenever the group differs from the one before, so entries of one
        // group must stand together or its heading appears twice. Groups A, A, B give the rows A,
        // 0, 1, B, 2.
        if (i < groups.size() && (i == 0 || groups[i] != heading)) {
            heading = groups[i];
            auto* head = new QListWidgetItem(heading, list_);
            head->setData(INDEX_ROLE, -1);
            // Without flags a heading can be neither selected nor made current by a click.
            head->setFlags(Qt::NoItemFlags);
            QFont bold = head->font();
            bold.setBold(true);
            head->setFont(bold);
        }
        auto* item = new QListWidgetItem(items[i], list_);
        item->setData(INDEX_ROLE, i);
        if (i == selected) preselected = item;
    }
    if (preselected) {
        list_->setCurrentItem(preselected);
        list_->scrollToItem(preselected, QAbstractItemView::PositionAtCenter);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        if (item->data(INDEX_ROLE).toInt() >= 0) accept();
    });
    connect(filter_, &QLineEdit::textChanged, this, &ChoiceDialog::filter);

    // Wide enough for a long table title with its size and units, never beyond the screen.
    QSize size(640, 560);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // At most 85% of the usable screen: 800 × 600 gives 680 × 510, so the dialog becomes 640 ×
        // 510.
        const QSize room = screen->availableSize() * 0.85;
        size = size.boundedTo(room);
    }
    resize(size);
    filter_->setFocus();
}

// Returns an index into the `items` given to the constructor. A current row that the filter has
// hidden counts as no choice, so accepting with no match gives an empty result.
std::optional<int> ChoiceDialog::chosen() const {
    const QListWidgetItem* item = list_->currentItem();
    if (!item || item->isHidden()) return std::nullopt;
    const int index = item->data(INDEX_ROLE).toInt();
    if (index < 0) return std::nullopt;
    return index;
}

// Works in one pass. Whether a heading stays visible is known once its entries have been seen, so
// it is settled on reaching the next heading, and after the loop for the last one.
void ChoiceDialog::filter(const QString& text) {
    const QString wanted = text.trimmed();
    QListWidgetItem* heading = nullptr;
    bool heading_used = false;
    QListWidgetItem* first_shown = nullptr;
    const auto close_heading = [&] {
        if (heading) heading->setHidden(!heading_used);
    };
    for (int row = 0; row < list_->count(); ++row) {
        QListWidgetItem* item = list_->item(row);
        if (item->data(INDEX_ROLE).toInt() < 0) {
            close_heading();
            heading = item;
            heading_used = false;
            continue;
        }
        const bool shown = wanted.isEmpty() || item->text().contains(wanted, Qt::CaseInsensitive);
        item->setHidden(!shown);
        heading_used = heading_used || shown;
        if (shown && !first_shown) first_shown = item;
    }
    close_heading();
    // The choice follows the filter: Enter takes the first entry that matches.
    const QListWidgetItem* current = list_->currentItem();
    if ((!current || current->isHidden()) && first_shown) list_->setCurrentItem(first_shown);
}

int ChoiceDialog::visible_items() const {
    int count = 0;
    for (int row = 0; row < list_->count(); ++row) {
        const QListWidgetItem* item = list_->item(row);
        count += !item->isHidden() && item->data(INDEX_ROLE).toInt() >= 0;
    }
    return count;
}

}  // namespace qz
