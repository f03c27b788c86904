#pragma once

// CScannerBase: the command layer's base. It binds a device object and is
// the one entry point of every command, DoSCSICommand (command block, data
// buffer, direction), with a data dump of each command in the log; the
// transaction itself is ExecuteCommand, which the engine interface
// implements.
#include "driver/device/usb_device.h"
#include "support/logging/log_client.h"

// A SCSI device: a type name only (the target of a run-time cast); nothing
// in the system makes one.
class CSCSIDevice : public CDevice {};

class CScannerBase {
public:
    // Directions of a command's data phase.
    static constexpr int kNoData = 0;
    static constexpr int kDataIn = 1;
    static constexpr int kDataOut = 2;
    // Device types of SetDeviceObject.
    static constexpr int kUsbDeviceType = 0;
    static constexpr int kScsiDeviceType = 1;

    CScannerBase();
    virtual ~CScannerBase();

    J82_LOG_CLIENT_METHODS(u"Scanner Base")

public:
    // Binds the object as the type's device (both pointers cleared first);
    // true when a device is bound.
    virtual bool SetDeviceObject(CDevice* pDevice, int nType);
    // One command transaction. pdwTransferred receives the bytes of the data
    // phase; a caller that passes none cannot take a short read: a read
    // data phase that ends short then fails the command.
    virtual bool ExecuteCommand(const BYTE* pbyCdb, DWORD dwCdbLength, void* pvBuffer, DWORD dwLength, int nDirection,
                                DWORD* pdwTransferred);

    bool DoSCSICommand(const BYTE* pbyCdb, DWORD dwCdbLength, void* pvBuffer, DWORD dwLength, int nDirection,
                       DWORD* pdwTransferred = nullptr);

    CSCSIDevice* m_pSCSIDevice = nullptr;
    CUSBDevice* m_pUSBDevice = nullptr;

    CScannerBase(const CScannerBase&) = delete;
    CScannerBase& operator=(const CScannerBase&) = delete;

private:
    void LogCommandBefore(const BYTE* pbyCdb, DWORD dwCdbLength, const void* pvBuffer, DWORD dwLength, int nDirection);
    void LogCommandAfter(const BYTE* pbyCdb, DWORD dwCdbLength, const void* pvBuffer, DWORD dwLength);
};
