#pragma once
// The loaded ECU definition: its identity, the output channels a poll reads, the table editors a
// tune is opened with, the gauges it suggests and its front page, all from one reading of the
// file, which is kept for the readings with a tune's settings. The tabs and the session listen to
// `changed`.

#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "definitions/definition_file.h"
#include "definitions/front_page.h"
#include "definitions/gauge_configurations.h"
#include "definitions/ini_loader.h"
#include "definitions/output_channels.h"
#include "definitions/table_editor.h"

class QSettings;

namespace qz {

class StatusLines;
class TuneModel;

class DefinitionState : public QObject {
    Q_OBJECT
public:
    explicit DefinitionState(QObject* parent = nullptr);

    // Reads `file` (once) and, when it is a definition, makes it the loaded one and emits
    // `changed`. Throws Error (nothing changes) when it cannot be read or is no definition. A
    // definition without output channels this program can read still names the firmware.
    void load(const QString& file);

    const std::optional<EcuDefinition>& definition() const { return definition_; }
    // The file the loaded definition came from; empty before one is loaded.
    const QString& file() const { return file_; }
    // The output channels, when the definition declares any it can read.
    const std::shared_ptr<const OutputChannelDefinition>& output_channels() const {
        return output_channels_;
    }
    const std::vector<TableEditorEntry>& table_editors() const { return table_editors_; }
    // The gauges the definition suggests for its channels (none without output channels), their
    // scales and limits in the channels' own units.
    const std::vector<GaugeConfiguration>& gauges() const { return gauges_; }
    // The firmware makers' first screen ([FrontPage]); empty when the definition has none or
    // could not be preprocessed.
    const FrontPage& front_page() const { return front_page_; }
    // The loaded file as it was read: its bytes and its text preprocessed with the default
    // settings, for the readings with a tune's settings; null before a load.
    const std::shared_ptr<const DefinitionFile>& definition_file() const { return read_; }
    // The output channels' names and units, in their order.
    std::vector<std::string> channel_names() const;
    std::vector<std::string> channel_units() const;

    // Names this load of a definition among every other source of samples: a link's samples
    // carry it, and a view shows their values only under the definition they came from. Reading
    // the channels again with a tune's constants keeps it (names and order stay).
    std::string source_key() const;
    // Each output channel's resolution: its gauge's digits, else its own.
    std::vector<int> display_decimals() const;

    // Status, hover and quick-status texts that say which firmware was loaded.
    void describe(StatusLines& lines) const;

    // The file of the loaded definition, kept between runs; restore loads it again quietly when
    // it is still a file and tells whether it did.
    void save(QSettings& settings) const;
    bool restore(const QSettings& settings);

    // The computed channels that read tune constants (stoich, nCylinders) take them from `tune`
    // when it was read against this definition and names its firmware; with no such tune they
    // are unavailable again. Emits `channels_changed` when the channels were read anew. The link
    // reads them from its next connection.
    void use_tune(const TuneModel* tune);
    // True while the channels hold an open tune's constants.
    bool channels_from_tune() const { return from_tune_; }

    // Why a loaded definition cannot serve the link (empty when it can, or none is loaded).
    const std::string& unusable_reason() const { return unusable_reason_; }

signals:
    void changed();
    // The output channels were read again with (or without) a tune's constants and settings,
    // and the gauges with the same settings; names and order are unchanged.
    void channels_changed();

private:
    QString warning_notes() const;
    std::optional<EcuDefinition> definition_;
    QString file_;
    std::shared_ptr<const OutputChannelDefinition> output_channels_;
    std::string unusable_reason_;
    bool from_tune_ = false;
    std::uint64_t loads_ = 0;
    std::vector<TableEditorEntry> table_editors_;
    std::vector<GaugeConfiguration> gauges_;
    FrontPage front_page_;
    std::shared_ptr<const DefinitionFile> read_;
};

}  // namespace qz
