#pragma once
// "Analizar VE…": pick where the samples come from, what AFR the engine should have had and the
// filters, run the analysis, look at the proposal and hand the accepted cells back. The dialog
// never changes a table: "Aplicar propuesta" only emits the cells, and the window applies them to
// its map as one undoable change.

#include <functional>
#include <vector>

#include <QDialog>
#include <QString>

#include "analysis/fuel_proposal.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace qz {

class DecimalSpinBox;
class FuelProposalView;

// A place samples can come from ("Muestras en memoria", an opened log). `samples` is called when
// the user runs the analysis; it may throw DataError or FileError, shown in the dialog.
struct AnalysisSource {
    QString name;
    std::function<std::vector<AnalysisSample>()> samples;
};

// A table of target AFRs the window offers (map B, a tune's AFR table).
struct AnalysisTarget {
    QString name;
    RpmLoadTable table;
};

struct ProposedCell {
    int row = 0;
    int col = 0;
    double value = 0.0;
};

class FuelAnalysisDialog : public QDialog {
    Q_OBJECT
public:
    FuelAnalysisDialog(RpmLoadTable ve, std::vector<AnalysisSource> sources,
                       std::vector<AnalysisTarget> targets,
                       std::vector<std::vector<bool>> locked = {}, QWidget* parent = nullptr);
    ~FuelAnalysisDialog() override;

    // The table the next run starts from, e.g. after the window applied a proposal; the result on
    // show stays as it is.
    void set_ve_table(RpmLoadTable ve, std::vector<std::vector<bool>> locked = {});

    FuelAnalysisOptions options() const;
    void set_options(const FuelAnalysisOptions& options);
    AfrTarget target() const;

    // What "Analizar" does. False, with the message shown in the dialog, when it failed.
    bool run();
    // What "Aplicar propuesta" does: the changed cells (only the selected ones when "Solo las
    // celdas seleccionadas" is ticked), emitted when there is at least one.
    std::vector<ProposedCell> cells_to_apply() const;
    void apply();

    FuelProposalView* view() const { return view_; }
    QString status_text() const;

signals:
    void proposal_accepted(const std::vector<qz::ProposedCell>& cells);

private:
    void show_status(const QString& text, bool error);
    void update_buttons();

    RpmLoadTable ve_;
    std::vector<std::vector<bool>> locked_;
    std::vector<AnalysisSource> sources_;
    std::vector<AnalysisTarget> targets_;

    QComboBox* source_ = nullptr;
    QComboBox* target_ = nullptr;
    DecimalSpinBox* target_value_ = nullptr;

    QCheckBox* use_rpm_ = nullptr;
    DecimalSpinBox* min_rpm_ = nullptr;
    QCheckBox* use_coolant_ = nullptr;
    DecimalSpinBox* min_coolant_ = nullptr;
    QCheckBox* use_after_start_ = nullptr;
    DecimalSpinBox* after_start_ = nullptr;
    DecimalSpinBox* cranking_rpm_ = nullptr;
    QCheckBox* use_fuel_cut_ = nullptr;
    DecimalSpinBox* closed_tps_ = nullptr;
    DecimalSpinBox* idle_rpm_ = nullptr;
    QCheckBox* use_tps_rate_ = nullptr;
    DecimalSpinBox* max_tps_rate_ = nullptr;
    DecimalSpinBox* tps_hold_ = nullptr;
    QCheckBox* use_afr_range_ = nullptr;
    DecimalSpinBox* min_afr_ = nullptr;
    DecimalSpinBox* max_afr_ = nullptr;
    DecimalSpinBox* lag_ = nullptr;
    DecimalSpinBox* min_hits_ = nullptr;
    DecimalSpinBox* authority_ = nullptr;

    QPushButton* run_button_ = nullptr;
    QPushButton* apply_button_ = nullptr;
    QCheckBox* only_selected_ = nullptr;
    QLabel* status_ = nullptr;
    FuelProposalView* view_ = nullptr;
    bool applied_ = false;
};

}  // namespace qz
