#pragma once

class VXAuthenticationInformation;

/// Holds an OpenPGP message to the options Authenticate and VerifySigner. Only a signature that has verified counts:
/// anyone can write a packet that claims a key id.
class SignerRule {
public:
    /// Forgets the signatures of the last message.
    void reset() { *this = {}; }
    void addSignatures(const VXAuthenticationInformation& information);
    /// Reports an error for each option that is not satisfied. True when there is none.
    bool enforce() const;

private:
    bool m_signed = false;
    bool m_signedByWantedKey = false;
};
