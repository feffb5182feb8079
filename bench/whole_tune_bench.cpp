/*
 * Times loading a large generated tune with its definition, and comparing two such tunes. One
 * function writes the definition and another the tune, both from the same three counts and the
 * same index arithmetic, so names, pages and kinds of setting match only while the two are changed
 * together. A helper turns a pair of texts into a model; the load case times that helper, while
 * the comparison case calls it before its loop and times the comparison alone.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "definitions/tune_definition.h"
#include "maps/tune/tune_compare.h"
#include "maps/tune/tune_model.h"
#include "text/number_format.h"

namespace {

constexpr int SCALARS = 3000;
constexpr int TABLES = 60;
constexpr int CURVES = 100;

std::string n(int value) {
    return qz::text::integer(value);
}

// A definition of about 500 kB in the real files' shape: settings on pages, option lists
// defined once, tables and curves, one dialog per hundred settings and a menu over them.
std::string generated_definition() {
    std::string ini =
        "[MegaTune]\n   signature = \"QZ-Bench 1.0\"\n\n[PcVariables]\n"
        "   #define modes = \"Off\", \"Low\", \"High\", \"INVALID\"\n"
        "   rpmhigh = scalar, U16, \"rpm\", 1, 0, 0, 30000, 0\n\n[Constants]\n"
        "   endianness = little\n   nPages = 30\n";
    int offset = 0;
    for (int i = 0; i < SCALARS; ++i) {
        // A new page every hundred settings, with offsets starting again at 0: setting 250 is on
        // page 3 at offset 100.
        if (i % 100 == 0) {
            ini += "page = " + n(i / 100 + 1) + "\n";
            offset = 0;
        }
        // Every fifth setting is an option list and the others are scaled numbers. generated_tune
        // makes the same split, and must, or a number would be given to an option.
        if (i % 5 == 0)
            ini += "   setting" + n(i) + " = bits,   U08, " + n(offset) +
                   ", [0:1], $modes ; a switch of the bench firmware\n";
        else
            ini += "   setting" + n(i) + " = scalar, U16, " + n(offset) +
                   ", \"ms\", 0.01, 0.0, 0.0, {rpmhigh}, 2 ; a setting of the bench firmware\n";
        // The step is two bytes for both kinds, the width of a U16, so the one-byte options leave
        // a gap but nothing overlaps.
        offset += 2;
    }
    ini += "page = 31\n";
    // Tables and curves share one page. Sixty tables of 256 bytes end at 15360, below the 16000
    // where the curves begin; each curve takes 32 bytes, sixteen values of two bytes. More than 62
    // tables would run into the curves.
    for (int t = 0; t < TABLES; ++t)
        ini += "   table" + n(t) + " = array, U08, " + n(t * 256) +
               ", [16x16], \"%\", 0.5, 0.0, 0.0, 127.5, 1 ; a table\n";
    for (int c = 0; c < CURVES; ++c)
        ini += "   curve" + n(c) + " = array, S16, " + n(16000 + c * 32) +
               ", [16], \"C\", 0.1, 0.0, -40.0, 150.0, 1 ; a curve\n";
    ini += "\n[CurveEditor]\n";
    // Curves are used in pairs, the even one as the X bins and the next as the Y bins, so CURVES
    // has to stay even.
    for (int c = 0; c < CURVES; c += 2)
        ini += "   curve = curve" + n(c) + "_curve, \"Curve " + n(c) +
               "\"\n      columnLabel = \"X\", \"Y\"\n      xAxis = -40, 150, 9\n"
               "      yAxis = -40, 150, 9\n      xBins = curve" +
               n(c) +
               ", coolant\n"
               "      yBins = curve" +
               n(c + 1) + "\n";
    ini += "\n[Menu]\nmenuDialog = main\n   menu = \"&Settings\"\n";
    // The names must match the dialogs written below, one per hundred settings. The tune sets
    // setting0 to Low, the second option and so index 1, which satisfies this condition and the
    // one on the fields.
    for (int d = 0; d < SCALARS / 100; ++d)
        ini += "      subMenu = dialog" + n(d) + ", \"Dialog " + n(d) + "\", 0, { setting0 > 0 }\n";
    ini += "\n[UserDefined]\n";
    for (int i = 0; i < SCALARS; ++i) {
        if (i % 100 == 0) ini += "   dialog = dialog" + n(i / 100) + ", \"Dialog\", yAxis\n";
        ini += "      field = \"Setting number " + n(i) + " of the bench\", setting" + n(i) +
               ", { setting0 == 1 }\n";
    }
    return ini;
}

// A tune of about 300 kB holding every constant of that definition.
std::string generated_tune(double shift) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<msq "
        "xmlns=\"urn:qz-motor-garage:bench\">\n"
        "<versionInfo fileFormat=\"5.0\" nPages=\"31\" signature=\"QZ-Bench 1.0\"/>\n";
    for (int i = 0; i < SCALARS; ++i) {
        // The first page has no predecessor to close; from setting 100 on, each new page closes
        // the one before it.
        if (i % 100 == 0)
            xml +=
                (i ? "</page>\n" : "") + std::string("<page number=\"") + n(i / 100 + 1) + "\">\n";
        // The shift reaches only numbers whose index divides by 7. With a shift of 1.0, setting 7
        // goes from 1.75 to 2.75, while setting 35 is an option and stays the same.
        if (i % 5 == 0)
            xml += "   <constant name=\"setting" + n(i) + "\">\"Low\"</constant>\n";
        else
            xml += "   <constant digits=\"2\" name=\"setting" + n(i) + "\" units=\"ms\">" +
                   qz::text::fixed(i * 0.25 + (i % 7 == 0 ? shift : 0.0), 2) + "</constant>\n";
    }
    xml += "</page>\n<page number=\"31\">\n";
    for (int t = 0; t < TABLES; ++t) {
        xml += "   <constant cols=\"16\" digits=\"1\" name=\"table" + n(t) +
               "\" rows=\"16\" units=\"%\">\n";
        // Cells run from 20.0 to 95.0, or 96.0 when shifted, within the definition's limit of
        // 127.5. All are multiples of its scale of 0.5 for the shifts used here.
        for (int r = 0; r < 16; ++r) {
            xml += "      ";
            for (int c = 0; c < 16; ++c)
                xml += qz::text::fixed(20.0 + r * 3.5 + c * 1.5 + (t % 3 == 0 ? shift : 0.0), 1) +
                       (c + 1 < 16 ? " " : "\n");
        }
        xml += "   </constant>\n";
    }
    for (int c = 0; c < CURVES; ++c) {
        xml += "   <constant cols=\"1\" digits=\"1\" name=\"curve" + n(c) +
               "\" rows=\"16\" units=\"\xB0"
               "C\">\n";
        // One value per row, rising from -40.0 to 110.0. Curves take no shift, so they are equal
        // in both compared tunes.
        for (int r = 0; r < 16; ++r) xml += "      " + qz::text::fixed(-40.0 + r * 10.0, 1) + "\n";
        xml += "   </constant>\n";
    }
    // The page is closed first because rpmhigh is a PC variable and lies outside the pages. The
    // numeric settings name it as their upper limit.
    xml +=
        "</page>\n<pcVariable name=\"rpmhigh\" units=\"rpm\">8000</pcVariable>\n"
        "<settings><setting name=\"CELSIUS\" value=\"CELSIUS\"/></settings>\n</msq>\n";
    return xml;
}

qz::TuneModel load(const std::string& tune, const std::string& definition) {
    // The tune is parsed first because reading the definition needs the settings that the tune
    // carries.
    qz::TuneModel model = qz::TuneModel::parse(tune);
    model.apply_definition(qz::read_tune_definition(definition, model.definition_settings()));
    return model;
}

// From the bytes of a tune and its definition to the full model.
void BM_TuneLoad(benchmark::State& state) {
    const std::string definition = generated_definition();
    const std::string tune = generated_tune(0.0);
    for (auto _ : state) {
        qz::TuneModel model = load(tune, definition);
        benchmark::DoNotOptimize(model);
    }
    state.counters["tune_bytes"] = static_cast<double>(tune.size());
    state.counters["definition_bytes"] = static_cast<double>(definition.size());
}
BENCHMARK(BM_TuneLoad)->Unit(benchmark::kMillisecond);

// Two such tunes, differing in a seventh of their settings and a third of their tables.
void BM_TuneDiff(benchmark::State& state) {
    const std::string definition = generated_definition();
    const qz::TuneModel a = load(generated_tune(0.0), definition);
    const qz::TuneModel b = load(generated_tune(1.0), definition);
    // Kept outside the loop so the count from the last pass can still be reported after it.
    std::size_t differences = 0;
    for (auto _ : state) {
        const qz::TuneComparison comparison = qz::compare_tunes(a, b);
        differences = comparison.changed.size();
        benchmark::DoNotOptimize(differences);
    }
    state.counters["differences"] = static_cast<double>(differences);
}
BENCHMARK(BM_TuneDiff)->Unit(benchmark::kMillisecond);

}  // namespace
