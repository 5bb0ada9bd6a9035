// SPDX-License-Identifier: MIT
#include "DeviceReturn.h"

#include "DeviceIdentity.h"
#include "SerialHardware.h"

DeviceReturn DeviceReturn::remember(const QString& namedPath, const QString& openedPath,
                                    const DeviceFiles& files) {
    const QString name = SerialHardware::systemLocation(namedPath);
    if (const std::optional<UsbIdentity> adapter =
            UsbIdentities::ofTty(UsbIdentities::ttyName(openedPath, files), files))
        return {Rule::ByAdapter, name, adapter};
    if (files.isLink(name))
        return {Rule::ByLink, name, std::nullopt};
    if (openedPath.isEmpty() || isPseudoTerminal(openedPath))
        return {Rule::Never, name, std::nullopt};
    return {Rule::ByName, name, std::nullopt};
}

DeviceReturn DeviceReturn::unopened(const QString& namedPath) {
    const QString name = SerialHardware::systemLocation(namedPath);
    return {isPseudoTerminal(name) ? Rule::Never : Rule::ByName, name, std::nullopt};
}

DeviceReturn::Finding DeviceReturn::look(const DeviceFiles& files) const {
    const bool present = !files.canonicalPath(name).isEmpty();
    switch (rule) {
    case Rule::Never:
        return {Verdict::NotByItself, {}, std::nullopt};
    case Rule::ByLink:
    case Rule::ByName:
        return present ? Finding{Verdict::Back, name, std::nullopt} : Finding{};
    case Rule::ByAdapter:
        break;
    }
    const std::optional<UsbIdentity> now =
        UsbIdentities::ofTty(UsbIdentities::ttyName(name, files), files);
    if (now && now->sameAdapter(*adapter))
        return {Verdict::Back, name, std::nullopt};
    if (const QString moved = UsbIdentities::find(*adapter, files); !moved.isEmpty())
        return {Verdict::Back, moved, std::nullopt};
    return present ? Finding{Verdict::Another, {}, now} : Finding{};
}
