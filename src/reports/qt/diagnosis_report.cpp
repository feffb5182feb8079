#include "reports/qt/diagnosis_report.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>

#include "platform/atomic_file.h"
#include "reports/qt/session_report.h"
#include "text/errors.h"
#include "text/number_format.h"

namespace qz {
namespace {

constexpr double MARGIN = 48.0;
constexpr double LINE = 15.0;

}  // namespace

std::vector<std::string> diagnosis_report_lines(const obd::Diagnosis& d,
                                                const QString& exported_at) {
    std::vector<std::string> lines;
    lines.push_back("DIAGNÓSTICO OBD-II");
    lines.push_back("Fecha: " + exported_at.toStdString());
    lines.push_back("VIN: " + (d.vin ? *d.vin : std::string("—")));
    lines.push_back("Adaptador: " + d.adapter + " · " + d.protocol);
    lines.push_back(std::string("Testigo de avería (MIL): ") + (d.mil ? "encendido" : "apagado"));
    lines.push_back("");
    lines.push_back("CÓDIGOS DE AVERÍA");
    // A read that failed is said as such: its codes are unknown, never "none".
    bool codes_unread = false;
    for (const std::string& mode : d.unread) {
        if (mode == "02") continue;
        lines.push_back(obd::unread_text(mode));
        codes_unread = true;
    }
    if (d.codes.empty()) lines.push_back(codes_unread ? "Ninguno leído" : "Ninguno");
    for (const obd::TroubleCode& c : d.codes) {
        lines.push_back(c.code + " · " + std::string(obd::kind_text(c.kind)) +
                        (c.ecu.empty() ? "" : " · ECU " + c.ecu) + " · " +
                        obd::describe_code(c.code));
    }
    lines.push_back("");
    lines.push_back("MONITORES DE PREPARACIÓN");
    for (const obd::Monitor& m : d.monitors)
        lines.push_back(std::string(m.name) + ": " + std::string(obd::monitor_text(m.state)));
    lines.push_back("");
    lines.push_back("IMAGEN CONGELADA");
    if (!d.freeze_frame) {
        const bool unread = std::find(d.unread.begin(), d.unread.end(), "02") != d.unread.end();
        lines.push_back(unread ? obd::unread_text("02") : "Ninguna");
    } else {
        if (!d.freeze_frame->code.empty()) lines.push_back("Guardada por " + d.freeze_frame->code);
        for (const obd::FrozenValue& v : d.freeze_frame->values)
            lines.push_back(v.name + ": " + v.text + (v.unit.empty() ? "" : " " + v.unit));
    }
    lines.push_back("");
    lines.push_back("Lectura sin cambios en el vehículo: no se ha borrado ningún código.");
    return lines;
}

std::vector<Scene> diagnosis_report_pages(const obd::Diagnosis& d, const QString& exported_at) {
    std::vector<Scene> pages(1);
    double y = MARGIN;
    const Color ink{0x11, 0x16, 0x1A};
    for (const std::string& line : diagnosis_report_lines(d, exported_at)) {
        if (y > REPORT_PAGE_HEIGHT - MARGIN) {
            pages.emplace_back();
            y = MARGIN;
        }
        // Headings are the lines written in capitals.
        const bool heading =
            !line.empty() && line == QString::fromStdString(line).toUpper().toStdString();
        TextItem text{{MARGIN, y},
                      line,
                      ink,
                      Anchor::north_west,
                      Font{"Arial", heading ? 12.0 : 10.0, heading}};
        pages.back().add(text);
        y += LINE;
    }
    return pages;
}

QByteArray diagnosis_report_pdf(const obd::Diagnosis& d, const QString& exported_at) {
    const std::vector<Scene> pages = diagnosis_report_pages(d, exported_at);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(600);
        writer.setTitle(QStringLiteral("Diagnóstico OBD-II"));
        QPainter painter;
        if (!painter.begin(&writer)) throw FileError("No se pudo preparar el PDF del diagnóstico.");
        const double dots_per_point = writer.resolution() / 72.0;
        for (std::size_t k = 0; k < pages.size(); ++k) {
            if (k > 0) writer.newPage();
            painter.save();
            painter.scale(dots_per_point, dots_per_point);
            paint_scene(painter, pages[k], 1.0);
            painter.restore();
        }
        painter.end();
    }
    return bytes;
}

void write_diagnosis_report(const std::filesystem::path& path, const obd::Diagnosis& d,
                            const QString& exported_at) {
    const QByteArray bytes = diagnosis_report_pdf(d, exported_at);
    write_file_atomically(path, std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

}  // namespace qz
