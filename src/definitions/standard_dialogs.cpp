/*
 * Builds the engine, warm-up, acceleration and enrichment dialogs from fixed tables of constant
 * names and Spanish labels, and works out the required fuel time. standard_dialog picks a title, a
 * field table and a list of curve bins by name, then hands them to build, which keeps what the
 * definition really has. build adds fields first, then curve panels, and last removes empty
 * headings, a step that needs the complete item list. The tables are constant and shared, while
 * each call returns a fresh dialog. required_fuel_ms stands apart and uses none of this.
 */
#include "definitions/standard_dialogs.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qz {

namespace {

// An empty constant is what marks a heading for build, not the "#" in the label, which is passed
// on as part of the text. Both pointers refer to string literals, so they stay valid for the whole
// run.
struct StandardField {
    const char* constant;
    const char* label;
};

// The constants each standard dialog edits, by the names firmware families give them; a heading
// starts with "#".
const std::vector<StandardField> ENGINE_FIELDS = {
    {"", "#Combustible"},
    {"reqFuel", "Combustible requerido"},
    {"stoich", "AFR estequiométrico"},
    {"", "#Motor"},
    {"nCylinders", "Cilindros"},
    {"nCylinders1", "Cilindros"},
    {"twoStroke", "Tiempos del motor"},
    {"strokes", "Tiempos del motor"},
    {"engineType", "Encendido (par/impar)"},
    {"algorithm", "Algoritmo de control"},
    {"", "#Inyección"},
    {"nInjectors", "Inyectores"},
    {"injType", "Tipo de inyección"},
    {"injLayout", "Disposición de los inyectores"},
    {"divider", "Inyecciones por ciclo"},
    {"divider1", "Inyecciones por ciclo"},
    {"alternate", "Alternancia de inyectores"},
    {"staged", "Escalonado de inyectores"},
    {"staged_first_param", "Escalonado: primer parámetro"},
    {"injOpen", "Tiempo muerto del inyector"},
    {"injOpen1", "Tiempo muerto del inyector"},
    {"battFac", "Corrección por tensión"},
    {"mapsample_opt", "Muestreo del MAP"},
};

// Order matters in these tables: it is the order on screen, and of two names with the same label
// the earlier one wins. Here crankRPM is preferred to crank_rpm when a definition has both.
const std::vector<StandardField> WARMUP_FIELDS = {
    {"", "#Arranque"},
    {"crankRPM", "RPM de arranque"},
    {"crank_rpm", "RPM de arranque"},
    {"floodClear", "Desahogo (TPS)"},
    {"tpsflood", "Desahogo (TPS)"},
    {"", "#Enriquecimiento tras el arranque"},
    {"aseCount", "Duración del enriquecimiento tras el arranque"},
    {"asePct", "Enriquecimiento tras el arranque"},
};

// tdePct and decelRate share a label on purpose of the duplicate test in build, so at most one of
// them appears. Two constants that should both be shown need different labels.
const std::vector<StandardField> ACCEL_FIELDS = {
    {"", "#Aceleración por TPS"},
    {"tpsThresh", "Umbral de TPSdot"},
    {"taeTime", "Duración"},
    {"tpsacold", "Enriquecimiento en frío"},
    {"tpsAsync", "Duración asíncrona"},
    {"", "#Aceleración por MAP"},
    {"mapThresh", "Umbral de MAPdot"},
    {"tpsProportion", "Proporción TPS/MAP"},
    {"", "#Deceleración"},
    {"tdePct", "Deceleración"},
    {"decelRate", "Deceleración"},
};

// Entries run left to right, then down. airCorr and baroCorr are also in the curve bins below, so
// one definition can give both a field and a panel for them.
const std::vector<StandardField> ENRICHMENT_FIELDS = {
    {"", "#Enriquecimientos"},           {"egoType", "Sonda de oxígeno"},
    {"egoCount", "Cuenta de pasos EGO"}, {"egoDelta", "Paso EGO"},
    {"egoLimit", "Límite EGO"},          {"egoTemp", "Temperatura mínima para EGO"},
    {"egoRPM", "RPM mínimas para EGO"},  {"baroCorr", "Corrección barométrica"},
    {"", "#Aire de admisión"},           {"airCorr", "Corrección por temperatura del aire"},
};

// The bins a curve must read for the dialog to show it.
const std::vector<const char*> WARMUP_CURVE_BINS = {"wueRates",  "wueBins",        "crankRates",
                                                    "crankBins", "cranking_curve", "warmup_curve",
                                                    "asePct",    "aseBins"};
const std::vector<const char*> ACCEL_CURVE_BINS = {"taeRates", "taeBins", "maeRates", "maeBins"};
const std::vector<const char*> ENRICHMENT_CURVE_BINS = {"airCorr", "matBins", "baroCorr",
                                                        "baroBins"};

// Compares the characters, not the pointers. None of the lists holds an empty name, so a curve
// without x bins does not match by accident.
bool named(const std::vector<const char*>& names, std::string_view name) {
    return std::any_of(names.begin(), names.end(),
                       [name](const char* n) { return name == std::string_view(n); });
}

// Constants the definition lacks are skipped silently, so the result may hold no items at all;
// that still differs from the empty optional standard_dialog gives for an unknown name.
DialogDefinition build(std::string_view name, const char* title,
                       const std::vector<StandardField>& fields,
                       const std::vector<const char*>& curve_bins,
                       const TuneDefinition& definition) {
    DialogDefinition dialog;
    dialog.name = std::string(name);
    dialog.title = title;
    for (const StandardField& field : fields) {
        DialogItem item;
        item.keyword = "field";
        item.label = field.label;
        if (*field.constant == '\0') {
            item.kind = DialogItem::Kind::label;
        } else {
            // A constant of two names (nCylinders, nCylinders1) is shown once.
            if (!definition.constants.find(field.constant)) continue;
            // Aliases are recognised by their label, and only among fields already added. With
            // nCylinders and nCylinders1 both defined, the second finds "Cilindros" present and is
            // left out.
            const bool shown =
                std::any_of(dialog.items.begin(), dialog.items.end(), [&](const DialogItem& other) {
                    return other.kind == DialogItem::Kind::field && other.label == item.label;
                });
            if (shown) continue;
            item.kind = DialogItem::Kind::field;
            item.target = field.constant;
        }
        dialog.items.push_back(std::move(item));
    }
    for (const CurveDefinition& curve : definition.curves) {
        // One match is enough, be it the curve's own name, its x bins or any of its y bins, and a
        // curve gives a single panel however many of them match.
        bool reads = named(curve_bins, curve.name) || named(curve_bins, curve.x_bins);
        for (const std::string& y : curve.y_bins) reads = reads || named(curve_bins, y);
        if (!reads) continue;
        DialogItem panel;
        panel.kind = DialogItem::Kind::panel;
        panel.keyword = "panel";
        panel.target = curve.name;
        dialog.items.push_back(std::move(panel));
    }
    // Headings with nothing under them go.
    std::vector<DialogItem> kept;
    // Looking one item ahead is enough because headings have one level: in heading, heading,
    // field, the first goes and the second stays. A panel counts as content, so a last heading
    // followed by a curve is kept.
    for (std::size_t i = 0; i < dialog.items.size(); ++i) {
        const bool heading = dialog.items[i].kind == DialogItem::Kind::label;
        const bool next_is_heading =
            i + 1 >= dialog.items.size() || dialog.items[i + 1].kind == DialogItem::Kind::label;
        if (heading && next_is_heading) continue;
        kept.push_back(dialog.items[i]);
    }
    dialog.items = std::move(kept);
    return dialog;
}

}  // namespace

// Tests the prefix alone, so it also accepts names for which standard_dialog returns nothing.
bool is_standard_name(std::string_view name) {
    return name.starts_with("std_");
}

bool is_standard_realtime(std::string_view name) {
    return name == "std_realtime";
}

std::optional<DialogDefinition> standard_dialog(std::string_view name,
                                                const TuneDefinition& definition) {
    // Both names open the same dialog, and the result carries the name that was asked for. The
    // empty bin list means it never gets curve panels.
    if (name == "std_injection" || name == "std_constants")
        return build(name, "Constantes del motor", ENGINE_FIELDS, {}, definition);
    if (name == "std_warmup")
        return build(name, "Calentamiento y arranque", WARMUP_FIELDS, WARMUP_CURVE_BINS,
                     definition);
    if (name == "std_accel")
        return build(name, "Enriquecimiento por aceleración", ACCEL_FIELDS, ACCEL_CURVE_BINS,
                     definition);
    if (name == "std_enrichments")
        return build(name, "Enriquecimientos", ENRICHMENT_FIELDS, ENRICHMENT_CURVE_BINS,
                     definition);
    return std::nullopt;
}

std::optional<double> required_fuel_ms(double displacement_cc, int cylinders,
                                       double injector_cc_per_min, double afr) {
    // Written as "not greater than zero" so that NaN is refused too, since any comparison with NaN
    // is false.
    if (!(displacement_cc > 0) || cylinders <= 0 || !(injector_cc_per_min > 0) || !(afr > 0))
        return std::nullopt;
    // Dry air at 100 kPa and 20 °C, and petrol, in grams per cm³.
    constexpr double AIR_DENSITY = 1.1886e-3;
    constexpr double PETROL_DENSITY = 0.739;
    // Air for one cylinder at full filling: 2000 cm³ over 4 cylinders is 500 cm³, or about 0.594
    // g. At an AFR of 14.7 that asks for about 0.0404 g of fuel.
    const double air_grams = displacement_cc / cylinders * AIR_DENSITY;
    const double fuel_grams = air_grams / afr;
    // Dividing by 60000 turns a minute into milliseconds. An injector of 500 cm³/min gives about
    // 0.00616 g/ms, so the example needs about 6.56 ms.
    const double flow_grams_per_ms = injector_cc_per_min * PETROL_DENSITY / 60000.0;
    const double ms = fuel_grams / flow_grams_per_ms;
    // Infinite or extreme inputs can pass the first test and still overflow here, so the result is
    // checked as well.
    if (!std::isfinite(ms)) return std::nullopt;
    return ms;
}

}  // namespace qz
