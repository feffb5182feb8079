/*
 * Reads a whole tune out of an ECU over a serial port and writes it as an XML file. The page
 * layout, constants, signature and query command are taken from the definition first, so an
 * unusable definition ends the run before the port is opened. The read then yields one outcome,
 * which feeds the optional JSON report and, only when it is ok, the XML. Messages go to stderr,
 * which leaves stdout to the JSON.
 */
#include "tune_read_command.h"

#include <QDateTime>
#include <QSerialPort>

#include <chrono>
#include <cstdio>

#include "definitions/tune_definition.h"
#include "definitions/tune_pages.h"
#include "maps/tune/ecu_tune.h"
#include "platform/atomic_file.h"
#include "telemetry/obd/diagnosis.h"
#include "telemetry/transport/serial_byte_link.h"
#include "telemetry/tune_read.h"
#include "text/errors.h"
#include "text/number_format.h"
#include "text/utf8_path.h"

namespace qz::tool {

namespace {

void say(const std::string& text) {
    const std::string line = "qz-tune: " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string outcome_json(const TuneReadOutcome& outcome, double seconds) {
    std::string out = "{\"signature\": " + obd::json_string(outcome.signature) + ", \"pages\": [";
    for (std::size_t i = 0; i < outcome.results.size(); ++i) {
        const PageReadResult& page = outcome.results[i];
        if (i) out += ", ";
        out += "{\"page\": " + text::integer(page.page) +
               ", \"size\": " + text::integer(std::int64_t(page.size)) +
               ", \"crc32\": " + text::integer(std::int64_t(page.crc32)) +
               ", \"ok\": " + (page.ok ? "true" : "false") + "}";
    }
    out += "], \"seconds\": " + text::fixed(seconds, 3) + "}\n";
    return out;
}

}  // namespace

int run_read(const ReadOptions& options) {
    // The reported seconds count from here, so they include parsing the definition and opening the
    // port, but not writing the file.
    const auto started = std::chrono::steady_clock::now();
    TuneReadOutcome outcome;
    try {
        const std::string bytes = read_definition_bytes(text::path_from_utf8(options.definition));
        const PreprocessedDefinition definition = preprocess_definition(bytes);
        const TunePageLayout layout = read_tune_page_layout(definition);
        const ConstantTable constants = read_constants(definition);
        TuneReadRequest request;
        // A pointer, not a copy: layout has to outlive read_tune().
        request.layout = &layout;
        const auto signature = definition.value_of({"MegaTune", "TunerStudio"}, "signature");
        if (!signature) throw DataError("La definición no declara su firma (signature)");
        request.signature = std::string(unquoted(*signature));
        const auto query = definition.value_of({"MegaTune"}, "queryCommand");
        // A definition without queryCommand gets "Q".
        request.query_command = command_bytes(query ? unquoted(*query) : std::string_view("Q"),
                                              layout.endianness, 0, 0);

        QSerialPort port;
        if (const auto failure = open_serial_port(port, options.port, options.baud)) {
            say(*failure);
            return 1;
        }
        SerialByteLink link(port);
        outcome = read_tune(request, link);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // Written before the outcome is judged, so a failed read still reports its pages. The JSON
        // alone does not mean that a tune file exists; the exit status does.
        if (options.json) {
            const std::string json = outcome_json(outcome, seconds);
            std::fwrite(json.data(), 1, json.size(), stdout);
        }
        if (!outcome.ok()) {
            // An outcome that is not ok and carries no error is reported as a cancelled read.
            say(outcome.error.value_or("lectura cancelada"));
            return 1;
        }
        const EcuTuneText tune =
            ecu_tune_xml(constants, layout, outcome.pages, outcome.signature,
                         QDateTime::currentDateTime().toString(Qt::ISODate).toStdString());
        // Warnings are only reported; they do not keep the file from being written.
        for (const std::string& warning : tune.warnings) say("no se incluye " + warning);
        write_file_atomically(text::path_from_utf8(options.out), tune.xml);
        return 0;
    } catch (const Error& error) {
        say(error.what());
        return 1;
    }
}

}  // namespace qz::tool
