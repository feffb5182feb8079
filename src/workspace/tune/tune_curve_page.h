#pragma once
// The TUNE tab's curve page: a curve as a graph of all its lines on their scales (widgets/
// curve_graph.h), whose points can be dragged, beside the table of its bins and one column of
// values per line, every cell editable. Lines whose values the tune does not hold are left out.

#include "definitions/tune_definition.h"
#include "widgets/curve_graph.h"
#include "workspace/tune/tune_page_context.h"

class QWidget;

namespace qz {

// The curve as the graph draws it, from the tune as it is now: `curve`'s x bins and the lines of
// its y bins, named by their line labels (the constant's name without one), on its axis ranges.
CurvePlot tune_curve_plot(const TuneModel& tune, const CurveDefinition& curve);

// The page of `curve`; its widgets follow the tune through `context`'s bindings.
QWidget* tune_curve_page(TunePageContext& context, const CurveDefinition& curve);

}  // namespace qz
