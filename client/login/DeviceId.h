#pragma once
// The device's unique identifier sent with every login: the operating system's machine id
// where it has one, otherwise a random id made once and kept in the file "device-id" in
// the data folder, so that the server sees the same device after a restart.
#include <QByteArray>
#include <QString>

namespace DeviceId {
// The identifier of this device (worked out once per process).
QString get();
// The rule behind get(): machineId when it is not empty, else the id kept in
// <dataDir>/device-id, made and written there when the file is missing or unreadable.
QString resolve(const QByteArray &machineId, const QString &dataDir);
// Forgets the cached value (tests switch data folders).
void reset();
}
