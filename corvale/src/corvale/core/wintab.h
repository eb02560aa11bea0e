#pragma once
// The Wintab pen-tablet interface, opened at run time: its records and the table
// of its 20 entry points.
//
// Wintab exists only on Windows. Elsewhere loadWintab reports the library absent
// without looking for it; the table can still be filled by hand (tests do, with
// fake entry points) or from a library given by path.

#include <corvale/core/libraryloader.h>

#include <cstdint>
#include <string_view>

namespace corvale::wintab {

struct Context;  // the interface's opaque context handle
struct Manager;  // and its manager handle
using HCTX = Context*;
using HMGR = Manager*;

inline constexpr std::uint32_t WTI_DEFSYSCTX = 4;
inline constexpr std::uint32_t WTI_DEVICES = 100;
inline constexpr std::uint32_t DVC_NPRESSURE = 15;
inline constexpr std::uint32_t CXO_MESSAGES = 4;
inline constexpr std::uint32_t allPacketFields = 0x3FFF;

// The wide-character logical context of the published interface.
struct LOGCONTEXTW {
    char16_t lcName[40];
    std::uint32_t lcOptions, lcStatus, lcLocks, lcMsgBase, lcDevice, lcPktRate;
    std::uint32_t lcPktData, lcPktMode, lcMoveMask;
    std::uint32_t lcBtnDnMask, lcBtnUpMask;
    std::int32_t lcInOrgX, lcInOrgY, lcInOrgZ, lcInExtX, lcInExtY, lcInExtZ;
    std::int32_t lcOutOrgX, lcOutOrgY, lcOutOrgZ, lcOutExtX, lcOutExtY, lcOutExtZ;
    std::uint32_t lcSensX, lcSensY, lcSensZ;
    std::int32_t lcSysMode;
    std::int32_t lcSysOrgX, lcSysOrgY, lcSysExtX, lcSysExtY;
    std::uint32_t lcSysSensX, lcSysSensY;
};

struct AXIS {
    std::int32_t axMin, axMax;
    std::uint32_t axUnits;
    std::uint32_t axResolution;
};

// A packet with every field selected (packet data 0x3FFF).
struct PACKET {
    HCTX pkContext;
    std::uint32_t pkStatus, pkTime, pkChanged, pkSerialNumber, pkCursor, pkButtons;
    std::int32_t pkX, pkY, pkZ;
    std::uint32_t pkNormalPressure, pkTangentPressure;
    std::int32_t pkOrientation[3];  // azimuth, altitude, twist
    std::int32_t pkRotation[3];     // pitch, roll, yaw
};

}  // namespace corvale::wintab

// The entry points, declared only to type the table: nothing links them.
extern "C" {
std::uint32_t WTInfoW(std::uint32_t category, std::uint32_t index, void* output);
corvale::wintab::HCTX WTOpenW(void* window, corvale::wintab::LOGCONTEXTW* context, int enable);
int WTGetW(corvale::wintab::HCTX context, corvale::wintab::LOGCONTEXTW* output);
int WTSetW(corvale::wintab::HCTX context, corvale::wintab::LOGCONTEXTW* input);
int WTClose(corvale::wintab::HCTX context);
int WTEnable(corvale::wintab::HCTX context, int enable);
int WTPacket(corvale::wintab::HCTX context, std::uint32_t serial, void* packet);
int WTOverlap(corvale::wintab::HCTX context, int toTop);
int WTSave(corvale::wintab::HCTX context, void* saveInfo);
int WTConfig(corvale::wintab::HCTX context, void* window);
corvale::wintab::HCTX WTRestore(void* window, void* saveInfo, int enable);
int WTExtSet(corvale::wintab::HCTX context, std::uint32_t extension, void* data);
int WTExtGet(corvale::wintab::HCTX context, std::uint32_t extension, void* data);
int WTQueueSizeSet(corvale::wintab::HCTX context, int size);
int WTDataPeek(corvale::wintab::HCTX context, std::uint32_t begin, std::uint32_t end, int maxPackets,
               void* packets, int* count);
int WTPacketsGet(corvale::wintab::HCTX context, int maxPackets, void* packets);
corvale::wintab::HMGR WTMgrOpen(void* window, std::uint32_t messageBase);
int WTMgrClose(corvale::wintab::HMGR manager);
corvale::wintab::HCTX WTMgrDefContext(corvale::wintab::HMGR manager, int system);
corvale::wintab::HCTX WTMgrDefContextEx(corvale::wintab::HMGR manager, std::uint32_t device, int system);
}

namespace corvale::wintab {

#define CORVALE_WINTAB_FUNCTIONS(X)                                                                       \
    X(WTInfoW)                                                                                            \
    X(WTOpenW) X(WTGetW) X(WTSetW) X(WTClose) X(WTEnable) X(WTPacket) X(WTOverlap) X(WTSave) X(WTConfig)  \
        X(WTRestore) X(WTExtSet) X(WTExtGet) X(WTQueueSizeSet) X(WTDataPeek) X(WTPacketsGet) X(WTMgrOpen) \
            X(WTMgrClose) X(WTMgrDefContext) X(WTMgrDefContextEx)

struct WintabFunctions {
    CORVALE_LIBRARY_TABLE(CORVALE_WINTAB_FUNCTIONS)
};

// The process's Wintab table; all null until a load fills it.
extern WintabFunctions functions;

// Loads "wintab32.dll" and binds its entry points: noLibrary (0), missingFunctions
// (1, the library without some of them) or loaded (2). Only Windows has the
// library; elsewhere the result is noLibrary at once.
LibraryLoadResult loadWintab();
// The same from the library at path.
LibraryLoadResult loadWintabFrom(std::string_view path);

}  // namespace corvale::wintab
