#pragma once

#include "pgp/PGPPacket.h"
#include "pgp/PGPSignature.h"

#include <Arcavel/VXArchiveContext.h>
#include <Arcavel/VXCertificateStore.h>
#include <Arcavel/VXSecurityInformation.h>

#include <memory>
#include <vector>

/// Checks the signatures of one message: those in front of its literal data, announced by one-pass packets or whole,
/// and those that follow the data. Not thread-safe.
///
/// A signature counts only when it verifies with a key of the user's rings that has the id it names. One that does
/// not verify with the key it names, whether its data or its signer id were changed, fails the message with
/// VX_E_ARCHIVE_CHECKSUM; so do a one-pass packet whose signature is missing and an issuer id that contradicts itself.
/// One whose key is unknown, or whose algorithm is not known, is reported and does not count.
class PGPSignatureCheck {
public:
    /// Where the outcome goes once the data have ended.
    struct Listeners {
        VXPtr<VXArchiveContext> context;
        VXArchiveRootFolder* archive = nullptr;
        VXArchiveItem* item = nullptr;
    };

    explicit PGPSignatureCheck(VXSession* session) : m_session(session) {}

    /// Takes a signature or one-pass packet met before the literal data.
    void addPacket(VXStream* packets, const PGPPacketHeader& header);
    /// The literal data of `literal`, which reads its body from `packets`, hashed as they are read.
    VXStreamPtr signedData(VXStream* literal, VXStream* packets);
    /// The data were encrypted without a modification code: the listeners hear of it with the signatures.
    void setUnprotected() { m_unprotected = true; }
    /// Reads the signatures after the data and checks them all, then tells the listeners, if there are any yet.
    /// Answers only once. Only the reader of the literal data may call it, for it keeps `packets` alive.
    void finish();
    /// The message was cut short, in its data or in the signatures after them, so that no signature counts; tells the
    /// listeners, if there are any yet and they have not been told.
    void cutShort();
    /// Whether `finish` met a byte that begins no packet after the data, and took it in for nothing.
    bool endedOnOtherBytes() const { return m_otherByte != 0; }
    /// Tells the listeners, if the data have ended and they have not yet been told.
    void reportIfDue();
    /// Tells them at once when nothing in front of the data announced a signature: the last word on an unsigned
    /// message can come before any of its data are handed out.
    void reportIfUnsigned();

    /// The listeners hear, at the end of the data: for each signature its kind, VX_PROGRESS_PGP_ONE_PASS_SIGNATURE or
    /// VX_PROGRESS_PGP_SIGNATURE, as a begin and a step whose `done` is the key id; an authentication information
    /// (VX_PROGRESS_OBJECT_READ) with the keys that really verified; VX_PROGRESS_SIGNATURE_VALIDITY for each that
    /// failed and VX_PROGRESS_SIGNER_STATUS for a key that is not sound; VX_PROGRESS_PGP_UNPROTECTED_DATA where the
    /// data were encrypted without a modification code; and last, also without any signature, a begin of
    /// VX_PROGRESS_PGP_LITERAL_DATA. A refusal of either of the last two raises the listeners' answer.
    void setListeners(Listeners listeners) { m_listeners = std::move(listeners); }
    const Listeners& listeners() const { return m_listeners; }

    /// The signers and their outcomes, once `finish` has run.
    std::vector<VXSignerInformation> outcomes() const;

private:
    struct Entry;

    void addTrailingSignature(VXBytes body);
    void verify(Entry& entry);
    void report(const Listeners& to) const;
    VXCertificateList keysNamed(const PGPKeyId& keyId);

    VXPtr<VXSession> m_session;
    std::vector<std::shared_ptr<Entry>> m_entries;
    /// Those that hold the literal data, whose reader keeps them alive; the signatures follow in them.
    VXStream* m_packets = nullptr;
    VXCertificateStorePtr m_keys;
    Listeners m_listeners;
    bool m_finished = false;
    /// The byte after the last packet, or 0 for none or a zero, which pads a record.
    VXBYTE m_otherByte = 0;
    bool m_reported = false;
    bool m_unprotected = false;
};
