/*
 * Turns frame statuses into drop reasons and reasons into Spanish text, and copies the live
 * counters into a plain PollStats. Counting touches only the good-block counter and one slot per
 * DropReason; the four group totals exist only in a snapshot, which derives them from those slots.
 * The reason's number is both the array index and the place in the printed list, so the order of
 * the enum matters to everything here.
 */
#include "telemetry/transport/poll_stats.h"

#include "text/number_format.h"

namespace qz {

DropReason drop_reason_for(FrameStatus status) {
    switch (status) {
        // The success statuses share one reason, so call this only once it is settled that the
        // answer gives no block: even Ok comes back as a reason.
        case FrameStatus::Ok:
        case FrameStatus::RealtimeData:
        case FrameStatus::PageData:
        case FrameStatus::OtherSuccess:
            return DropReason::UnexpectedStatus;
        case FrameStatus::Underrun:
            return DropReason::EcuUnderrun;
        case FrameStatus::Overrun:
            return DropReason::EcuOverrun;
        case FrameStatus::CrcFailure:
            return DropReason::EcuCrcFailure;
        case FrameStatus::UnrecognisedCommand:
            return DropReason::EcuUnrecognisedCommand;
        case FrameStatus::OutOfRange:
            return DropReason::EcuOutOfRange;
        case FrameStatus::Busy:
            return DropReason::EcuBusy;
        case FrameStatus::FlashLocked:
            return DropReason::EcuFlashLocked;
        case FrameStatus::SequenceFailure:
            return DropReason::EcuSequenceFailure;
        case FrameStatus::CanFailure:
            return DropReason::EcuCanFailure;
        case FrameStatus::LineFault:
            return DropReason::EcuLineFault;
        // Leaves the switch for the shared return below, which also takes a value outside the
        // enum. Without a default label, compilers can warn when a new status has no case.
        case FrameStatus::OtherError:
            break;
    }
    return DropReason::EcuOtherError;
}

std::string_view drop_reason_text(DropReason reason) {
    switch (reason) {
        case DropReason::BadCrc:
            return "CRC incorrecto";
        case DropReason::Short:
            return "respuesta incompleta";
        case DropReason::Late:
            return "sin respuesta a tiempo";
        case DropReason::UnexpectedStatus:
            return "estado inesperado";
        case DropReason::EcuUnderrun:
            return "la ECU recibió una petición incompleta (0x80)";
        case DropReason::EcuOverrun:
            return "la ECU recibió una petición demasiado larga (0x81)";
        case DropReason::EcuCrcFailure:
            return "la ECU vio un CRC incorrecto en la petición (0x82)";
        case DropReason::EcuUnrecognisedCommand:
            return "comando no reconocido por la ECU (0x83)";
        case DropReason::EcuOutOfRange:
            return "petición fuera de rango (0x84)";
        case DropReason::EcuBusy:
            return "ECU ocupada (0x85)";
        case DropReason::EcuFlashLocked:
            return "memoria flash bloqueada (0x86)";
        case DropReason::EcuSequenceFailure:
            return "fallo de secuencia en la ECU (0x87–0x88)";
        case DropReason::EcuCanFailure:
            return "fallo del bus CAN (0x89–0x8B)";
        case DropReason::EcuLineFault:
            return "ruido o error de línea serie (0x8C–0x8E)";
        case DropReason::EcuOtherError:
            return "error de la ECU (0x8F o superior)";
    }
    return "motivo desconocido";
}

std::string PollStats::reasons_text() const {
    std::string out;
    // Zero counts are skipped before the separator is added, so it stands only between printed
    // reasons. With 3 at index 2 (Late) and 1 at index 9 (EcuBusy), the second entry alone gets "
    // · " before it.
    for (std::size_t i = 0; i < DROP_REASON_COUNT; ++i) {
        if (by_reason[i] == 0) continue;
        if (!out.empty()) out += " · ";
        out += text::integer(static_cast<std::int64_t>(by_reason[i])) + " " +
               std::string(drop_reason_text(static_cast<DropReason>(i)));
    }
    return out;
}

PollStats PollCounters::snapshot() const {
    PollStats s;
    s.blocks = blocks_.load();
    for (std::size_t i = 0; i < DROP_REASON_COUNT; ++i) {
        // Loaded once, so the slot and its group total agree even if the reader counts meanwhile.
        // The snapshot as a whole is not one instant: blocks and the other slots are loaded at
        // slightly different moments.
        const std::uint64_t n = by_reason_[i].load();
        s.by_reason[i] = n;
        switch (static_cast<DropReason>(i)) {
            case DropReason::BadCrc:
                s.bad_crc += n;
                break;
            case DropReason::Short:
                s.short_answers += n;
                break;
            case DropReason::Late:
                s.late_answers += n;
                break;
            // UnexpectedStatus and the Ecu reasons end here, as would a newly added reason. Late 2
            // and EcuBusy 1 give late_answers 2, error_status 1 and dropped() 3.
            default:
                s.error_status += n;
                break;
        }
    }
    return s;
}

// The counters are zeroed one after another, so a snapshot taken meanwhile can mix old and new
// counts.
void PollCounters::reset() {
    blocks_.store(0);
    for (auto& c : by_reason_) c.store(0);
}

}  // namespace qz
