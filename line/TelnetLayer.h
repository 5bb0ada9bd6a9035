// SPDX-License-Identifier: MIT
#pragma once

#include "Rfc2217Setup.h"
#include "StreamLayer.h"
#include "TelnetCodec.h"

// Telnet over the stream (TelnetCodec) with RFC 2217's set-up of the line (Rfc2217Setup).
class TelnetLayer final : public StreamLayer {
public:
    QByteArray start() override;
    QByteArray decode(QByteArrayView bytes, bool settingUp, QByteArray& reply) override;
    QByteArray encode(const QByteArray& data) const override { return TelnetCodec::escape(data); }
    std::optional<Outcome> decided() const override;
    Outcome timedOut(int waitMs) const override;

private:
    TelnetCodec m_codec;
    Rfc2217Setup m_setup;
};
