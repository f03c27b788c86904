#pragma once

// The USB host-controller and hub I/O controls ("\\.\HCDn" and the hubs'
// device names) and their records. The records are packed, little-endian,
// and written and read field by field at the offsets below.
#include <cstddef>

#include "platform/base/win_types.h"

// To a host controller: its root hub's name.
constexpr DWORD IOCTL_USB_GET_ROOT_HUB_NAME = 0x00220408;
// To a hub.
constexpr DWORD IOCTL_USB_GET_NODE_INFORMATION = 0x00220408;
constexpr DWORD IOCTL_USB_GET_NODE_CONNECTION_INFORMATION = 0x0022040C;
constexpr DWORD IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION = 0x00220410;
constexpr DWORD IOCTL_USB_GET_NODE_CONNECTION_NAME = 0x00220414;
constexpr DWORD IOCTL_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME = 0x00220420;
constexpr DWORD IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX = 0x00220448;

namespace usb_layout {

// USB_ROOT_HUB_NAME: ActualLength (4: the bytes of the whole record with
// the name and its zero), RootHubName (UTF-16, zero-ended).
inline constexpr size_t kRootHubNameLength = 0;
inline constexpr size_t kRootHubName = 4;
inline constexpr size_t kRootHubNameRecord = 6;

// USB_NODE_INFORMATION: NodeType (4: 0 a hub), then the hub descriptor:
// bDescriptorLength, bDescriptorType, bNumberOfPorts, wHubCharacteristics
// (2), bPowerOnToPowerGood, bHubControlCurrent, bRemoveAndPowerMask (64),
// then HubIsBusPowered (1).
inline constexpr size_t kNodeType = 0;
inline constexpr size_t kHubDescriptorLength = 4;
inline constexpr size_t kHubDescriptorType = 5;
inline constexpr size_t kHubNumberOfPorts = 6;
inline constexpr size_t kHubIsBusPowered = 75;
inline constexpr size_t kNodeInformationRecord = 76;
static_assert(kNodeInformationRecord == 4 + (7 + 64) + 1);

// USB_NODE_CONNECTION_INFORMATION(_EX): ConnectionIndex (4), the device
// descriptor (18), CurrentConfigurationValue (1), Speed or LowSpeed (1),
// DeviceIsHub (1), DeviceAddress (2), NumberOfOpenPipes (4),
// ConnectionStatus (4: 0 nothing connected, 1 connected).
inline constexpr size_t kConnectionIndex = 0;
inline constexpr size_t kDeviceDescriptor = 4;
inline constexpr size_t kCurrentConfiguration = 22;
inline constexpr size_t kSpeed = 23;
inline constexpr size_t kDeviceIsHub = 24;
inline constexpr size_t kDeviceAddress = 25;
inline constexpr size_t kOpenPipes = 27;
inline constexpr size_t kConnectionStatus = 31;
inline constexpr size_t kConnectionInformationRecord = 35;
static_assert(kConnectionInformationRecord == 4 + 18 + 1 + 1 + 1 + 2 + 4 + 4);

// The device descriptor, from its first byte: bLength, bDescriptorType,
// bcdUSB (2), class, subclass, protocol, bMaxPacketSize0, idVendor (2),
// idProduct (2), bcdDevice (2), iManufacturer, iProduct, iSerialNumber,
// bNumConfigurations.
inline constexpr size_t kDescriptorVendor = 8;
inline constexpr size_t kDescriptorProduct = 10;
inline constexpr size_t kDescriptorSerialIndex = 16;
inline constexpr size_t kDeviceDescriptorSize = 18;

// USB_NODE_CONNECTION_NAME and USB_NODE_CONNECTION_DRIVERKEY_NAME:
// ConnectionIndex (4), ActualLength (4: the bytes of the whole record with
// the name and its zero), the name (UTF-16, zero-ended).
inline constexpr size_t kNameConnectionIndex = 0;
inline constexpr size_t kNameActualLength = 4;
inline constexpr size_t kName = 8;
inline constexpr size_t kNameRecord = 10;

// USB_DESCRIPTOR_REQUEST: ConnectionIndex (4), the setup packet: bmRequest,
// bRequest, wValue (2: descriptor type << 8 | index), wIndex (2: language),
// wLength (2), then the descriptor's bytes.
inline constexpr size_t kRequestConnectionIndex = 0;
inline constexpr size_t kRequestValue = 6;
inline constexpr size_t kRequestIndex = 8;
inline constexpr size_t kRequestLength = 10;
inline constexpr size_t kRequestData = 12;
static_assert(kRequestData == 4 + 1 + 1 + 2 + 2 + 2);

}  // namespace usb_layout
