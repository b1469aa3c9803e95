/*
 * What a module of ours hands the kit's settings dialog library (kit/VelkonKitDialog, see
 * DialogLoader.h): plain C data and C callbacks, so that the dialog of one build shows the
 * settings of a module of another. The module describes its settings file (keys, types, labels,
 * defaults, ranges, choices, the values and problems as read) and gives callbacks, each with its
 * context pointer, that save edited values, drive the channel test and tell the output's status.
 *
 * Ownership: everything the table points to is the module's and stays valid until the dialog
 * entry returns; the dialog copies what it keeps. Texts passed to a TKitTextSink are valid only
 * during that call. All texts are UTF-8.
 *
 * Threads: the entry and every callback run on the host's user-interface thread, one at a time,
 * while the module's Config call is going on. No callback lets an exception or a longjmp out.
 *
 * Growth: fields are only ever added at the end of TKitDialogTable and of TKitDialogKey. Size and
 * KeySize say how much of each the module filled in, and the dialog reads a field only when it
 * lies within them, so a newer module works with an older dialog and the other way round. A
 * change that cannot be made so raises KitDialogTableVersion, and a dialog refuses a table of a
 * version it does not know.
 */
#ifndef VELKON_KIT_DIALOG_TABLE_H
#define VELKON_KIT_DIALOG_TABLE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { KitDialogTableVersion = 1 };

/* How a key's value is edited and checked. */
enum TKitKeyType {
  kkInteger = 0, /* a whole number from Min to Max */
  kkBoolean = 1, /* "1" or "0" */
  kkText = 2,    /* any text, checked by the module */
  kkChoice = 3,  /* one of Choices */
  kkChannels = 4 /* a list of channel numbers such as "1,3-5" */
};

typedef struct TKitDialogKey {
  const char* Name;    /* as written in the file */
  int32_t Type;        /* TKitKeyType */
  const char* Label;   /* the dialog's label; "" shows the name */
  const char* Help;    /* the tool tip */
  const char* Default; /* as written in the file */
  const char* Value;   /* the file's value, checked (a bad one replaced by the default); "" for
                          the per-channel keys, whose values are in ChannelValues */
  int64_t Min;         /* kkInteger */
  int64_t Max;
  const char* const* Choices; /* kkChoice: the values as written in the file */
  int32_t ChoiceCount;
  /* Added later: read only when KeySize holds it. */
  const char* const* ChoiceLabels; /* kkChoice: what the dialog shows for each of Choices
                                      (ChoiceCount of them); NULL: the values themselves */
} TKitDialogKey;

/* A key's value by name: "<Name>" for a key of Keys, "<Name><n>" for channel n (from 1) of a
 * per-channel key. */
typedef struct TKitValue {
  const char* Name;
  const char* Value;
} TKitValue;

/* Receives one text; sinkContext is the one handed together with the sink. */
typedef void (*TKitTextSink)(void* sinkContext, const char* text);

/* Results of Save and Test, and of the dialog entry. */
enum {
  kdDone = 0,
  kdRefused = 1, /* Save, Test: the values have problems, each a sentence to the sink. The entry:
                    the table is not one this dialog knows; the user was told. */
  kdFailed = 2   /* Save, Test: it went wrong, one message to the sink. The entry: no dialog can
                    be shown in this process (no Qt application). */
};

/* Save, Test and Notices take the values being edited: values for every key of Keys, and
 * channelValues for the per-channel values that are given. */
typedef int32_t (*TKitSaveProc)(void* context, const TKitValue* values, int32_t valueCount,
                                const TKitValue* channelValues, int32_t channelValueCount,
                                TKitTextSink sink, void* sinkContext);
typedef int32_t (*TKitTestProc)(void* context, const TKitValue* values, int32_t valueCount,
                                const TKitValue* channelValues, int32_t channelValueCount,
                                int32_t channel, int32_t on, TKitTextSink sink, void* sinkContext);
typedef void (*TKitEndTestProc)(void* context);
typedef int32_t (*TKitStatusProc)(void* context, TKitTextSink text, TKitTextSink detail,
                                  void* sinkContext);
typedef void (*TKitNoticesProc)(void* context, const TKitValue* values, int32_t valueCount,
                                const TKitValue* channelValues, int32_t channelValueCount,
                                TKitTextSink sink, void* sinkContext);
/* Receives the state of one key of Keys: whether the values use it (used non-zero; a key they
 * ignore is shown disabled) and what its empty value stands for, shown in its empty field (for a
 * kkInteger: in place of its Min), "" for nothing. */
typedef void (*TKitKeyStateSink)(void* sinkContext, const char* name, int32_t used,
                                 const char* hint);
typedef void (*TKitKeyStatesProc)(void* context, const TKitValue* values, int32_t valueCount,
                                  const TKitValue* channelValues, int32_t channelValueCount,
                                  TKitKeyStateSink sink, void* sinkContext);

typedef struct TKitDialogTable {
  uint32_t Size;     /* sizeof(TKitDialogTable) of the module's build */
  int32_t Version;   /* KitDialogTableVersion of the module's build */
  const char* Title; /* what the module drives: the window's title follows "Настройка: " */
  const char* SettingsFile;  /* the file's path; "" when none can be written */
  uint32_t KeySize;          /* sizeof(TKitDialogKey) of the module's build: the stride of both key
                                arrays */
  const TKitDialogKey* Keys; /* the [Settings] keys, in the file's order */
  int32_t KeyCount;
  const char* CountKey;             /* the kkInteger key of Keys that is the channel count */
  const TKitDialogKey* ChannelKeys; /* the per-channel keys, "<Name><n>" in [Channels] */
  int32_t ChannelKeyCount;
  const TKitValue* ChannelValues; /* the file's per-channel values that are given */
  int32_t ChannelValueCount;
  const char* const* Problems; /* what was wrong with the file, a sentence each */
  int32_t ProblemCount;

  void* Context; /* handed to every callback below */
  /* Checks the values as the file's would be checked and writes them into the file: kdDone,
   * kdRefused with the problems, or kdFailed with why the file could not be written. */
  TKitSaveProc Save;
  /* The channel test: switches channel (from 1) on or off (on non-zero) through the module's own
   * output, driven with the values (which may differ from the file's); the other channels keep
   * the state the test gave them, all off at first. kdRefused with the values' problems, kdFailed
   * with what went wrong; after kdDone or kdFailed the dialog calls EndTest before it closes. */
  TKitTestProc Test;
  /* Ends the channel test: the output shows what the host sent last again, or ends with its safe
   * state when the test started it. */
  TKitEndTestProc EndTest;
  /* The output's state as GetStatus has it (msUp, msConnecting, msDown), or -1 while the module
   * has no output; text gets the one-line text and detail the system's own words ("" when there
   * are none), each exactly once when the result is not -1. */
  TKitStatusProc Status;
  /* Optional (NULL: none): notices about the values being edited that are no fault, a sentence
   * each. */
  TKitNoticesProc Notices;

  /* Added later: read only when Size holds them. */
  /* Optional (NULL: none): the problems of the values being edited, a sentence each, as Save
   * would refuse them; the dialog shows them as the values are typed. */
  TKitNoticesProc Check;
  /* Optional (NULL: every key used, no hints): the state of each key of Keys for the values
   * being edited, to the sink once per key; a key not told is used and has no hint. */
  TKitKeyStatesProc KeyStates;
} TKitDialogTable;

/* The dialog library's one entry, found by the name KIT_DIALOG_ENTRY: shows the settings dialog
 * of table modal to owner (a window handle of the host's) and returns when it is closed. */
typedef int32_t (*TKitShowDialogProc)(const TKitDialogTable* table, intptr_t owner);
#define KIT_DIALOG_ENTRY "VelkonKitSettingsDialog"

#ifdef __cplusplus
}
#endif

#endif /* VELKON_KIT_DIALOG_TABLE_H */
