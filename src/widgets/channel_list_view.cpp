/*
 * Shows channels as a table of name, value and units, with a filter box over the names. Rows live
 * in a model, and a sorting and filtering proxy stands between it and the table, so a row on
 * screen need not have the same number in the model. The view lists either the definition's
 * channels or, for samples without named values, the standard channels the sample delivers; it
 * keeps its own copy of the definition's lists so that it can switch back. set_channels() comes
 * first for a new definition, since it clears the decimals, source and keys set by the other
 * calls.
 */
#include "widgets/channel_list_view.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>

#include "telemetry/sample_channels.h"
#include "text/number_format.h"

namespace qz {

// Names, values and units as three columns; only the value column changes each tick.
class ChannelListModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // COLUMNS is not a column but their number, which columnCount() returns.
    enum Column { NAME, VALUE, UNITS, COLUMNS };

    // Replaces all rows inside a model reset. The three text lists end up equally long, which
    // data() relies on when it indexes them by row. The decimals go too, so set_decimals() has to
    // follow.
    void set_channels(const std::vector<std::string>& names,
                      const std::vector<std::string>& units) {
        beginResetModel();
        names_.clear();
        units_.clear();
        for (std::size_t i = 0; i < names.size(); ++i) {
            names_.push_back(QString::fromStdString(names[i]));
            units_.push_back(i < units.size() ? QString::fromStdString(units[i]) : QString());
        }
        values_.assign(names.size(), QStringLiteral("—"));
        decimals_.clear();
        endResetModel();
    }

    // Announces no change: the new decimals show from the next set_values(). set_texts() does not
    // use them, as its texts come ready made.
    void set_decimals(std::vector<int> decimals) { decimals_ = std::move(decimals); }

    void set_texts(std::vector<QString> texts) {
        // Without rows there is no first or last cell to name in dataChanged.
        if (values_.empty()) return;
        // Fits the texts to the rows: extra ones are cut off, missing ones become a dash. With
        // five rows and three texts, the last two rows show "—".
        texts.resize(values_.size(), QStringLiteral("—"));
        values_ = std::move(texts);
        emit dataChanged(index(0, VALUE), index(static_cast<int>(values_.size()) - 1, VALUE),
                         {Qt::DisplayRole});
    }

    void set_values(const std::vector<double>& values) {
        if (values_.empty()) return;
        for (std::size_t i = 0; i < values_.size(); ++i) {
            // Infinities count as missing here, just like not-a-number and a list that is too
            // short.
            const bool have = i < values.size() && std::isfinite(values[i]);
            if (!have) {
                values_[i] = QStringLiteral("—");
                continue;
            }
            // A row past the end of decimals_ gets no resolution, which makes at_resolution() use
            // the shortest form.
            values_[i] = QString::fromStdString(text::at_resolution(
                values[i], i < decimals_.size() ? std::optional<int>(decimals_[i]) : std::nullopt));
        }
        emit dataChanged(index(0, VALUE), index(static_cast<int>(values_.size()) - 1, VALUE),
                         {Qt::DisplayRole});
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        // A flat table: cells have no children, so a valid parent has no rows.
        return parent.isValid() ? 0 : static_cast<int>(names_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : COLUMNS;
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount()) return {};
        const auto row = static_cast<std::size_t>(index.row());
        if (role == Qt::DisplayRole) {
            switch (index.column()) {
                case NAME:
                    return names_[row];
                case VALUE:
                    return values_[row];
                case UNITS:
                    return units_[row];
                default:
                    return {};
            }
        }
        if (role == Qt::TextAlignmentRole && index.column() == VALUE) {
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        }
        return {};
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        switch (section) {
            case NAME:
                return QStringLiteral("Canal");
            case VALUE:
                return QStringLiteral("Valor");
            case UNITS:
                return QStringLiteral("Unidades");
            default:
                return {};
        }
    }

private:
    std::vector<QString> names_;
    std::vector<QString> values_;
    std::vector<QString> units_;
    std::vector<int> decimals_;
};

ChannelListView::ChannelListView(QWidget* parent)
    : QWidget(parent),
      model_(new ChannelListModel(this)),
      proxy_(new QSortFilterProxyModel(this)),
      filter_(new QLineEdit(this)),
      table_(new QTableView(this)) {
    filter_->setObjectName("channel_filter");
    filter_->setPlaceholderText(QStringLiteral("Filtrar canales…"));
    filter_->setClearButtonEnabled(true);

    // The table is given the proxy, not the model, so filtering hides rows without touching the
    // model's lists.
    proxy_->setSourceModel(model_);
    proxy_->setFilterKeyColumn(ChannelListModel::NAME);
    proxy_->setFilterCaseSensitivity(Qt::CaseInsensitive);

    table_->setObjectName("channel_table");
    table_->setModel(proxy_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    // Names whole: a definition's channel names run long ("UnusedBits5-5", "egoCorrection2").
    table_->horizontalHeader()->setSectionResizeMode(ChannelListModel::NAME,
                                                     QHeaderView::ResizeToContents);
    table_->setWordWrap(false);
    table_->setTextElideMode(Qt::ElideNone);
    table_->setToolTip(QStringLiteral("Doble clic: llevar el canal a la gráfica"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(filter_);
    layout->addWidget(table_);

    // The text is matched literally, so characters such as "(" or "." have no pattern meaning;
    // blanks around it are ignored.
    connect(filter_, &QLineEdit::textChanged, proxy_,
            [this](const QString& text) { proxy_->setFilterFixedString(text.trimmed()); });
    connect(table_, &QTableView::doubleClicked, this, &ChannelListView::choose_row);
}

// Clearing standard_ also makes the next sample without named values build its standard rows anew.
void ChannelListView::set_channels(const std::vector<std::string>& names,
                                   const std::vector<std::string>& units) {
    names_ = names;
    units_ = units;
    decimals_.clear();
    source_.clear();
    keys_.clear();
    standard_ = false;
    model_->set_channels(names, units);
}

void ChannelListView::set_source(std::string source, std::vector<std::string> keys) {
    source_ = std::move(source);
    keys_ = std::move(keys);
}

void ChannelListView::show_sample(const Sample& sample) {
    if (sample.extra) {
        // Back from the standard channels: the definition's rows are rebuilt from the kept lists.
        // The decimals come second because the model's set_channels() clears them.
        if (standard_) {
            standard_ = false;
            model_->set_channels(names_, units_);
            model_->set_decimals(decimals_);
        }
        // Keys run parallel to the listed rows; when none were given, the names themselves are
        // looked up.
        const std::vector<std::string>& keys = keys_.empty() ? names_ : keys_;
        std::vector<QString> texts;
        texts.reserve(keys.size());
        for (const std::string& key : keys)
            texts.push_back(QString::fromStdString(named_text(sample, source_, key)));
        model_->set_texts(std::move(texts));
        return;
    }
    // Rows are rebuilt just on entering this mode or when the set of delivered channels changes.
    // Resetting the model on each tick would drop the user's selection every time.
    if (!standard_ || !(standard_shown_ == sample.delivered)) {
        std::vector<std::string> names, units;
        for (const ChannelInfo& info : channel_table())
            if (sample.has(info.id)) {
                names.emplace_back(info.key);
                units.emplace_back(info.unit);
            }
        model_->set_channels(names, units);
        standard_ = true;
        standard_shown_ = sample.delivered;
    }
    // The same walk and the same has() test as for the names above, so text n belongs to row n.
    std::vector<QString> texts;
    for (const ChannelInfo& info : channel_table())
        if (sample.has(info.id))
            texts.push_back(QString::fromStdString(channel_text(sample, info.id)));
    model_->set_texts(std::move(texts));
}

void ChannelListView::set_values(const std::vector<double>& values) {
    model_->set_values(values);
}

void ChannelListView::set_decimals(std::vector<int> decimals) {
    // Kept even while the standard channels are listed, but not passed on then: the model's rows
    // are other channels at that moment, and show_sample() hands the decimals over when it
    // switches back.
    decimals_ = decimals;
    if (!standard_) model_->set_decimals(std::move(decimals));
}

int ChannelListView::channel_count() const {
    return model_->rowCount();
}

// Rows left after the filter, whereas channel_count() asks the model for all of them.
int ChannelListView::visible_count() const {
    return proxy_->rowCount();
}

// Translates the clicked row to the model's: if the filter hides rows 0 to 4 and shows row 5
// first, a double click on the top row gives 5.
void ChannelListView::choose_row(const QModelIndex& proxy_index) {
    const QModelIndex source = proxy_->mapToSource(proxy_index);
    // A line profile's channels are on the graph's own menus; the index names definition ones.
    if (source.isValid() && !standard_) emit channel_chosen(source.row());
}

}  // namespace qz
