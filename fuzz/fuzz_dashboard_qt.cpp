// Dashboard files as "Abrir tablero…" reads them: a file is refused whole or read into a
// dashboard that writes out and reads back the same.
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "dashboards/dashboard.h"
#include "dashboards/dashboard_live.h"
#include "text/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    qz::Dashboard dashboard;
    try {
        dashboard = qz::read_dashboard(bytes);
    } catch (const qz::DataError&) {
        return 0;
    }
    if (dashboard.widgets.size() > qz::MAX_DASHBOARD_WIDGETS) std::abort();
    for (const qz::DashboardWidget& w : dashboard.widgets) {
        if (!(w.maximum > w.minimum)) std::abort();
        const QRect at = qz::widget_rect(w, QSize(1366, 768));
        if (at.width() < 1 || at.height() < 1 || at.left() < 0 || at.top() < 0) std::abort();
        if (w.kind == qz::WidgetKind::graph &&
            (w.graph_channels.empty() || w.graph_channels.size() > qz::MAX_GRAPH_CHANNELS))
            std::abort();
    }
    // What was read is written and read back; writing that again gives the same bytes.
    const QByteArray written = qz::write_dashboard(dashboard);
    if (qz::write_dashboard(qz::read_dashboard(written)) != written) std::abort();
    // Conditions of lamps compile or not, never crash.
    qz::DashboardMonitor monitor;
    monitor.set_dashboard(dashboard);
    (void)monitor.update({qz::Sample{}});
    return 0;
}
