// A shared library with every entry point the Wintab loader binds, none of which
// does anything: the loader must report it complete.

extern "C" {
#define CORVALE_FAKE_ENTRY(name) \
    int name() {                 \
        return 0;                \
    }
CORVALE_FAKE_ENTRY(WTInfoW)
CORVALE_FAKE_ENTRY(WTOpenW)
CORVALE_FAKE_ENTRY(WTGetW)
CORVALE_FAKE_ENTRY(WTSetW)
CORVALE_FAKE_ENTRY(WTClose)
CORVALE_FAKE_ENTRY(WTEnable)
CORVALE_FAKE_ENTRY(WTPacket)
CORVALE_FAKE_ENTRY(WTOverlap)
CORVALE_FAKE_ENTRY(WTSave)
CORVALE_FAKE_ENTRY(WTConfig)
CORVALE_FAKE_ENTRY(WTRestore)
CORVALE_FAKE_ENTRY(WTExtSet)
CORVALE_FAKE_ENTRY(WTExtGet)
CORVALE_FAKE_ENTRY(WTQueueSizeSet)
CORVALE_FAKE_ENTRY(WTDataPeek)
CORVALE_FAKE_ENTRY(WTPacketsGet)
CORVALE_FAKE_ENTRY(WTMgrOpen)
CORVALE_FAKE_ENTRY(WTMgrClose)
CORVALE_FAKE_ENTRY(WTMgrDefContext)
CORVALE_FAKE_ENTRY(WTMgrDefContextEx)
}
