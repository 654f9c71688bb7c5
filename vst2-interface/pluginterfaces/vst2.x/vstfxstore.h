// The project's own definition of the VST 2.4 bank record: the header with
// which a VST2 host stores a plug-in's chunk in a project or a bank file. The
// framework's VST3 client reads and writes this record when the VST3 build
// stands in for the VST2 build, so a host can hand the VST3 build the chunk it
// saved from the VST2 build.
//
// Every number in the record is big-endian in storage; the record only gives
// the layout. Like aeffect.h, this file is included inside
// `namespace Vst2 { ... }` and includes nothing but aeffect.h.

#ifndef KIV_VST2_INTERFACE_VSTFXSTORE_H
#define KIV_VST2_INTERFACE_VSTFXSTORE_H

#include "aeffect.h"

// A bank of programs, in its chunk form: the plug-in's whole state as one
// opaque chunk after a fixed header of 160 bytes (156 for the size field's
// offset). chunkMagic is 'CcnK', fxMagic 'FBCh' for a chunk bank, version 2
// (version 2 added currentProgram), fxID the plug-in's unique identifier and
// byteSize the size of everything after the byteSize field.
struct fxBank
{
    VstInt32 chunkMagic;
    VstInt32 byteSize;
    VstInt32 fxMagic;
    VstInt32 version;
    VstInt32 fxID;
    VstInt32 fxVersion;
    VstInt32 numPrograms;
    VstInt32 currentProgram;
    char future[124];

    union
    {
        struct
        {
            VstInt32 size;
            char chunk[8];
        } data;
    } content;
};

static_assert(__builtin_offsetof(fxBank, content) == 156, "bank header layout");
static_assert(__builtin_offsetof(fxBank, content.data.chunk) == 160, "bank chunk offset");

#endif
