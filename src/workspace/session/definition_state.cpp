#include "workspace/session/definition_state.h"

#include <QFileInfo>
#include <QSettings>

#include "definitions/firmware_signature.h"
#include "maps/tune/tune_model.h"
#include "text/errors.h"
#include "text/number_format.h"
#include "text/qt/qt_path.h"
#include "workspace/common/status_lines.h"
#include "workspace/common/window_settings.h"

namespace qz {

namespace {

QString or_else(const std::string& text, const char* absent) {
    return text.empty() ? QString::fromUtf8(absent) : QString::fromStdString(text);
}

// The definition's version entry as a version text. In real definitions `versionInfo` is the
// query the ECU answers with its version ("S"), not the version itself: a one- or two-letter
// entry is read so, and the version is the firmware's answer on connecting.
QString version_text(const std::string& version) {
    if (!version.empty() && version.size() <= 2) return "la dice la ECU al conectar";
    return or_else(version, "versión no declarada");
}

}  // namespace

DefinitionState::DefinitionState(QObject* parent) : QObject(parent) {}

void DefinitionState::load(const QString& file) {
    // The one reading of the file: every part below comes from it.
    auto read = std::make_shared<const DefinitionFile>(DefinitionFile::read(to_fs_path(file)));
    EcuDefinition loaded = read->identity();
    // A definition that declares its output channels can be polled; one without them (or with
    // channels this program cannot read) still names the firmware, and the reason is kept.
    std::shared_ptr<const OutputChannelDefinition> channels;
    std::string unusable;
    try {
        channels = std::make_shared<const OutputChannelDefinition>(
            read_output_channels(read->preprocessed()));
        if (channels->channels().empty()) channels.reset();
    } catch (const Error& e) {
        channels.reset();
        unusable = e.what();
    }
    std::vector<GaugeConfiguration> gauges;
    if (channels)
        gauges =
            gauges_in_channel_units(read_gauge_configurations(read->preprocessed()), *channels);
    // The front page is a suggestion: none when the text could not be preprocessed.
    FrontPage front_page;
    try {
        front_page = read_front_page(read->preprocessed());
    } catch (const Error&) {
        front_page = {};
    }
    definition_ = std::move(loaded);
    file_ = file;
    output_channels_ = std::move(channels);
    from_tune_ = false;
    unusable_reason_ = std::move(unusable);
    // The table editors from the bytes, directive lines dropped, as they have always been read.
    table_editors_ = read_table_editor_text(read->bytes());
    gauges_ = std::move(gauges);
    front_page_ = std::move(front_page);
    read_ = std::move(read);
    ++loads_;
    emit changed();
}

std::string DefinitionState::source_key() const {
    if (!definition_) return {};
    return "definición " + text::integer(static_cast<std::int64_t>(loads_)) + " · " +
           file_.toStdString();
}

std::vector<int> DefinitionState::display_decimals() const {
    if (!output_channels_) return {};
    return channel_display_decimals(*output_channels_, gauges_);
}

void DefinitionState::use_tune(const TuneModel* tune) {
    if (!definition_ || !output_channels_) return;
    // A tune read against this definition (its own version, or another one the tuner accepted).
    const bool matches = tune && tune->has_definition() && tune->signature() &&
                         check_signatures(tune->signature(), definition_->signature()).agreement !=
                             SignatureAgreement::other_firmware;
    if (!matches && !from_tune_) return;
    std::shared_ptr<const OutputChannelDefinition> channels;
    std::vector<GaugeConfiguration> gauges;
    try {
        // The loaded file's text, preprocessed with the tune's own settings, as the tune itself
        // was: its units agree. The gauges are read from the same, so their limits stay in the
        // channels' units.
        const std::shared_ptr<const PreprocessedDefinition> text =
            read_->preprocessed_with(matches ? tune->definition_settings() : DefinitionSettings{});
        Expression::ConstantLookup constants;
        if (matches) constants = [tune](std::string_view name) { return tune->evaluate(name); };
        channels =
            std::make_shared<const OutputChannelDefinition>(read_output_channels(*text, constants));
        gauges = gauges_in_channel_units(read_gauge_configurations(*text), *channels);
    } catch (const Error&) {
        return;  // the tune's settings make the text one this program cannot read: keep the rest
    }
    if (channels->channels().size() != output_channels_->channels().size()) return;
    output_channels_ = std::move(channels);
    gauges_ = std::move(gauges);
    from_tune_ = matches;
    emit channels_changed();
}

std::vector<std::string> DefinitionState::channel_names() const {
    std::vector<std::string> names;
    if (output_channels_)
        for (const OutputChannel& channel : output_channels_->channels())
            names.push_back(channel.name);
    return names;
}

std::vector<std::string> DefinitionState::channel_units() const {
    std::vector<std::string> units;
    if (output_channels_)
        for (const OutputChannel& channel : output_channels_->channels())
            units.push_back(channel.units);
    return units;
}

void DefinitionState::describe(StatusLines& lines) const {
    if (!definition_) return;
    const QString signature = or_else(definition_->signature(), "firma no declarada");
    const QString version = version_text(definition_->version());
    const QString ini_version = or_else(definition_->ini_spec_version(), "n/d");
    const QString sections = QString::fromStdString(
        text::integer(static_cast<std::int64_t>(definition_->sections.size())));
    lines.set_status_text("DEFINICIÓN CARGADA · " + signature);
    lines.set_hover("Firmware: " + signature + " · versión: " + version + " · INI spec " +
                    ini_version);
    lines.set_quick("Definición ECU cargada.\n\nFirma: " + signature + "\nVersión: " + version +
                    "\nSecciones: " + sections +
                    "\n\nLa definición se usa para identificar el firmware; el transporte "
                    "continúa en modo lectura." +
                    warning_notes());
}

// What the quick-status box adds about a definition that looks cut short or inconsistent.
QString DefinitionState::warning_notes() const {
    QString notes;
    if (output_channels_ && !output_channels_->warnings().empty()) {
        notes += "\n\nAvisos de la definición:";
        for (const std::string& warning : output_channels_->warnings())
            notes += "\n· " + QString::fromStdString(warning);
    }
    return notes;
}

void DefinitionState::save(QSettings& settings) const {
    if (!file_.isEmpty()) settings.setValue(settings_key::DEFINITION, file_);
}

bool DefinitionState::restore(const QSettings& settings) {
    const QString file = settings.value(settings_key::DEFINITION).toString();
    if (file.isEmpty() || !QFileInfo(file).isFile()) return false;
    try {
        load(file);
    } catch (const Error&) {  // a definition that is no longer one is passed over
        return false;
    }
    return true;
}

}  // namespace qz
