#include "MetricsNames.h"

// Event types by index, as the dispatch numbers them.
const char* const kEventTypeMetricsNames[kEventTypeMetricsCount] = {
    "ProcessEventType",     "LoadImageEventType", "RegistryEventType",   "FileIOEventType", "DriverEventType",
    "SDTEventType",         "APIEventType",       "UserModeEventType",   "VolumeEventType", "PortEventType",
    "DummyEventType",       "ExploitEventType",   "SuspiciousEventType", "WMIEventType",    "AMSIEventType",
    "IntegrationEventType", "Reserve3EventType",  "UnknownEventType",
};

// Integration events by kind (their category).
const char* const kIntegrationMetricsNames[kIntegrationMetricsCount] = {
    "QX_METRICS_INTEGRATION_WMISubScription",
    "QX_METRICS_INTEGRATION_WMIDefault",
    "QX_METRICS_INTEGRATION_COPYFILE",
    "QX_METRICS_INTEGRATION_MOVEFILE",
    "QX_METRICS_INTEGRATION_DELETEFILE",
    "QX_METRICS_INTEGRATION_URLDOWNLOADTOFILE",
    "QX_METRICS_INTEGRATION_LOADLIBRARYNOTIFY",
    "QX_METRICS_INTEGRATION_GETCLIPBOARDDATA",
    "QX_METRICS_INTEGRATION_GETKEYBOARDSTATE",
    "QX_METRICS_INTEGRATION_GETKEYSTATE",
    "QX_METRICS_INTEGRATION_GETASYNCKEYSTATE",
    "QX_METRICS_INTEGRATION_ADDCLIPBOARDFORMATLISTENER",
    "QX_METRICS_INTEGRATION_SETCLIPBOARDVIEWER",
    "QX_METRICS_INTEGRATION_EVTLOG_WMIACTIVITY",
    "QX_METRICS_INTEGRATION_SETINFORMATIONTHREAD",
    "QX_METRICS_INTEGRATION_LOGONUSER",
    "QX_METRICS_INTEGRATION_DUPLICATETOKEN",
    "QX_METRICS_INTEGRATION_CREATEPROCESSWITHTOKEN",
    "QX_METRICS_INTEGRATION_ENUMERATEKEY",
    "QX_METRICS_INTEGRATION_ENCRYPTFILE",
};

// Internal event ids 0 to 325. A name without an operation's own name is
// "QX_METRICS_<area>_<n>", n being the driver's number of the operation: the
// file access type, the registry operation, the process operation, the exploit
// type, or the API number after its phase (PRE or POST). A suspicious event's
// id is its own number. Ids that no driver operation reaches carry the id.
const char* const kEventMetricsNames[kEventMetricsCount] = {
    "QX_METRICS_FILE_PRE_CREATE",             // 0
    "QX_METRICS_FILE_POST_CREATE",            // 1
    "QX_METRICS_FILE_PRE_CLOSE",              // 2
    "QX_METRICS_FILE_POST_CLOSE",             // 3
    "QX_METRICS_REGISTRY_PRE_CREATEKEY",      // 4
    "QX_METRICS_REGISTRY_POST_CREATEKEY",     // 5
    "QX_METRICS_REGISTRY_12",                 // 6
    "QX_METRICS_REGISTRY_13",                 // 7
    "QX_METRICS_REGISTRY_15",                 // 8
    "QX_METRICS_REGISTRY_16",                 // 9
    "QX_METRICS_REGISTRY_17",                 // 10
    "QX_METRICS_REGISTRY_18",                 // 11
    "QX_METRICS_REGISTRY_19",                 // 12
    "QX_METRICS_REGISTRY_20",                 // 13
    "QX_METRICS_VOLUME_PRE_MOUNT",            // 14
    "QX_METRICS_VOLUME_POST_MOUNT",           // 15
    "QX_METRICS_API_PRE",                     // 16
    "QX_METRICS_API_POST",                    // 17
    "QX_METRICS_PROCESS_PRE_CREATEPROCESS",   // 18
    "QX_METRICS_PROCESS_POST_CREATEPROCESS",  // 19
    "QX_METRICS_PROCESS_2",                   // 20
    "QX_METRICS_PROCESS_3",                   // 21
    "QX_METRICS_PROCESS_4",                   // 22
    "QX_METRICS_PROCESS_5",                   // 23
    "QX_METRICS_PROCESS_6",                   // 24
    "QX_METRICS_PROCESS_7",                   // 25
    "QX_METRICS_PROCESS_8",                   // 26
    "QX_METRICS_PROCESS_9",                   // 27
    "QX_METRICS_PROCESS_10",                  // 28
    "QX_METRICS_PROCESS_11",                  // 29
    "QX_METRICS_PROCESS_12",                  // 30
    "QX_METRICS_PROCESS_31",                  // 31
    "QX_METRICS_PROCESS_13",                  // 32
    "QX_METRICS_PROCESS_18",                  // 33
    "QX_METRICS_PROCESS_19",                  // 34
    "QX_METRICS_PROCESS_14",                  // 35
    "QX_METRICS_PROCESS_15",                  // 36
    "QX_METRICS_PROCESS_16",                  // 37
    "QX_METRICS_PROCESS_17",                  // 38
    "QX_METRICS_PROCESS_20",                  // 39
    "QX_METRICS_PROCESS_21",                  // 40
    "QX_METRICS_PROCESS_22",                  // 41
    "QX_METRICS_REGISTRY_21",                 // 42
    "QX_METRICS_REGISTRY_22",                 // 43
    "QX_METRICS_REGISTRY_23",                 // 44
    "QX_METRICS_REGISTRY_24",                 // 45
    "QX_METRICS_FILE_5",                      // 46
    "QX_METRICS_FILE_6",                      // 47
    "QX_METRICS_FILE_7",                      // 48
    "QX_METRICS_FILE_8",                      // 49
    "QX_METRICS_PROCESS_23",                  // 50
    "QX_METRICS_PROCESS_24",                  // 51
    "QX_METRICS_PROCESS_25",                  // 52
    "QX_METRICS_PROCESS_26",                  // 53
    "QX_METRICS_PROCESS_27",                  // 54
    "QX_METRICS_PROCESS_55",                  // 55
    "QX_METRICS_FILE_9",                      // 56
    "QX_METRICS_API_PRE_1",                   // 57
    "QX_METRICS_API_POST_1",                  // 58
    "QX_METRICS_API_PRE_2",                   // 59
    "QX_METRICS_API_POST_2",                  // 60
    "QX_METRICS_API_PRE_3",                   // 61
    "QX_METRICS_API_POST_3",                  // 62
    "QX_METRICS_API_PRE_4",                   // 63
    "QX_METRICS_API_POST_4",                  // 64
    "QX_METRICS_API_PRE_5",                   // 65
    "QX_METRICS_API_POST_5",                  // 66
    "QX_METRICS_API_PRE_6",                   // 67
    "QX_METRICS_API_POST_6",                  // 68
    "QX_METRICS_API_PRE_7",                   // 69
    "QX_METRICS_API_POST_7",                  // 70
    "QX_METRICS_API_PRE_8",                   // 71
    "QX_METRICS_API_POST_8",                  // 72
    "QX_METRICS_API_PRE_9",                   // 73
    "QX_METRICS_API_POST_9",                  // 74
    "QX_METRICS_API_PRE_10",                  // 75
    "QX_METRICS_API_POST_10",                 // 76
    "QX_METRICS_API_PRE_11",                  // 77
    "QX_METRICS_API_POST_11",                 // 78
    "QX_METRICS_API_PRE_12",                  // 79
    "QX_METRICS_API_POST_12",                 // 80
    "QX_METRICS_API_PRE_13",                  // 81
    "QX_METRICS_API_POST_13",                 // 82
    "QX_METRICS_API_PRE_15",                  // 83
    "QX_METRICS_API_POST_15",                 // 84
    "QX_METRICS_API_PRE_16",                  // 85
    "QX_METRICS_API_POST_16",                 // 86
    "QX_METRICS_API_PRE_17",                  // 87
    "QX_METRICS_API_POST_17",                 // 88
    "QX_METRICS_API_PRE_21",                  // 89
    "QX_METRICS_API_POST_21",                 // 90
    "QX_METRICS_API_PRE_18",                  // 91
    "QX_METRICS_API_POST_18",                 // 92
    "QX_METRICS_API_PRE_19",                  // 93
    "QX_METRICS_API_POST_19",                 // 94
    "QX_METRICS_API_PRE_20",                  // 95
    "QX_METRICS_API_POST_20",                 // 96
    "QX_METRICS_API_PRE_14",                  // 97
    "QX_METRICS_API_POST_14",                 // 98
    "QX_METRICS_API_PRE_23",                  // 99
    "QX_METRICS_API_POST_23",                 // 100
    "QX_METRICS_API_PRE_24",                  // 101
    "QX_METRICS_API_POST_24",                 // 102
    "QX_METRICS_EXPLOIT",                     // 103
    "QX_METRICS_EXPLOIT_DEP",                 // 104
    "QX_METRICS_EXPLOIT_1",                   // 105
    "QX_METRICS_EXPLOIT_2",                   // 106
    "QX_METRICS_EXPLOIT_5",                   // 107
    "QX_METRICS_EXPLOIT_6",                   // 108
    "QX_METRICS_EXPLOIT_7",                   // 109
    "QX_METRICS_EXPLOIT_8",                   // 110
    "QX_METRICS_EXPLOIT_9",                   // 111
    "QX_METRICS_FILE_11",                     // 112
    "QX_METRICS_FILE_12",                     // 113
    "QX_METRICS_FILE_10",                     // 114
    "QX_METRICS_FILE_13",                     // 115
    "QX_METRICS_FILE_14",                     // 116
    "QX_METRICS_SUSPICIOUS_117",              // 117
    "QX_METRICS_SUSPICIOUS_118",              // 118
    "QX_METRICS_SUSPICIOUS_119",              // 119
    "QX_METRICS_SUSPICIOUS_120",              // 120
    "QX_METRICS_SUSPICIOUS_121",              // 121
    "QX_METRICS_SUSPICIOUS_122",              // 122
    "QX_METRICS_SUSPICIOUS_123",              // 123
    "QX_METRICS_SUSPICIOUS_124",              // 124
    "QX_METRICS_SUSPICIOUS_125",              // 125
    "QX_METRICS_SUSPICIOUS_126",              // 126
    "QX_METRICS_SUSPICIOUS_127",              // 127
    "QX_METRICS_SUSPICIOUS_128",              // 128
    "QX_METRICS_SUSPICIOUS_129",              // 129
    "QX_METRICS_SUSPICIOUS_130",              // 130
    "QX_METRICS_SUSPICIOUS_131",              // 131
    "QX_METRICS_SUSPICIOUS_132",              // 132
    "QX_METRICS_SUSPICIOUS_133",              // 133
    "QX_METRICS_SUSPICIOUS_134",              // 134
    "QX_METRICS_SUSPICIOUS_135",              // 135
    "QX_METRICS_SUSPICIOUS_136",              // 136
    "QX_METRICS_SUSPICIOUS_137",              // 137
    "QX_METRICS_SUSPICIOUS_138",              // 138
    "QX_METRICS_SUSPICIOUS_139",              // 139
    "QX_METRICS_SUSPICIOUS_140",              // 140
    "QX_METRICS_SUSPICIOUS_141",              // 141
    "QX_METRICS_SUSPICIOUS_142",              // 142
    "QX_METRICS_SUSPICIOUS_143",              // 143
    "QX_METRICS_SUSPICIOUS_144",              // 144
    "QX_METRICS_SUSPICIOUS_145",              // 145
    "QX_METRICS_SUSPICIOUS_146",              // 146
    "QX_METRICS_EXPLOIT_10",                  // 147
    "QX_METRICS_EXPLOIT_11",                  // 148
    "QX_METRICS_EXPLOIT_12",                  // 149
    "QX_METRICS_EXPLOIT_13",                  // 150
    "QX_METRICS_EXPLOIT_151",                 // 151
    "QX_METRICS_API_PRE_25",                  // 152
    "QX_METRICS_API_POST_25",                 // 153
    "QX_METRICS_API_PRE_26",                  // 154
    "QX_METRICS_API_POST_26",                 // 155
    "QX_METRICS_API_PRE_27",                  // 156
    "QX_METRICS_API_POST_27",                 // 157
    "QX_METRICS_API_PRE_28",                  // 158
    "QX_METRICS_API_POST_28",                 // 159
    "QX_METRICS_API_PRE_29",                  // 160
    "QX_METRICS_API_POST_29",                 // 161
    "QX_METRICS_API_PRE_30",                  // 162
    "QX_METRICS_API_POST_30",                 // 163
    "QX_METRICS_API_PRE_31",                  // 164
    "QX_METRICS_API_POST_31",                 // 165
    "QX_METRICS_API_PRE_32",                  // 166
    "QX_METRICS_API_POST_32",                 // 167
    "QX_METRICS_API_PRE_33",                  // 168
    "QX_METRICS_API_POST_33",                 // 169
    "QX_METRICS_API_PRE_34",                  // 170
    "QX_METRICS_API_POST_34",                 // 171
    "QX_METRICS_API_PRE_35",                  // 172
    "QX_METRICS_API_POST_35",                 // 173
    "QX_METRICS_API_PRE_36",                  // 174
    "QX_METRICS_API_POST_36",                 // 175
    "QX_METRICS_API_PRE_37",                  // 176
    "QX_METRICS_API_POST_37",                 // 177
    "QX_METRICS_API_PRE_38",                  // 178
    "QX_METRICS_API_POST_38",                 // 179
    "QX_METRICS_API_PRE_39",                  // 180
    "QX_METRICS_API_POST_39",                 // 181
    "QX_METRICS_API_PRE_40",                  // 182
    "QX_METRICS_API_POST_40",                 // 183
    "QX_METRICS_API_PRE_41",                  // 184
    "QX_METRICS_API_POST_41",                 // 185
    "QX_METRICS_API_PRE_42",                  // 186
    "QX_METRICS_API_POST_42",                 // 187
    "QX_METRICS_API_PRE_43",                  // 188
    "QX_METRICS_API_POST_43",                 // 189
    "QX_METRICS_API_PRE_44",                  // 190
    "QX_METRICS_API_POST_44",                 // 191
    "QX_METRICS_API_PRE_45",                  // 192
    "QX_METRICS_API_POST_45",                 // 193
    "QX_METRICS_API_PRE_46",                  // 194
    "QX_METRICS_API_POST_46",                 // 195
    "QX_METRICS_API_PRE_47",                  // 196
    "QX_METRICS_API_POST_47",                 // 197
    "QX_METRICS_API_PRE_48",                  // 198
    "QX_METRICS_API_POST_48",                 // 199
    "QX_METRICS_API_PRE_49",                  // 200
    "QX_METRICS_API_POST_49",                 // 201
    "QX_METRICS_API_PRE_50",                  // 202
    "QX_METRICS_API_POST_50",                 // 203
    "QX_METRICS_API_PRE_51",                  // 204
    "QX_METRICS_API_POST_51",                 // 205
    "QX_METRICS_API_206",                     // 206
    "QX_METRICS_API_207",                     // 207
    "QX_METRICS_API_PRE_53",                  // 208
    "QX_METRICS_API_POST_53",                 // 209
    "QX_METRICS_API_PRE_54",                  // 210
    "QX_METRICS_API_POST_54",                 // 211
    "QX_METRICS_API_PRE_55",                  // 212
    "QX_METRICS_API_POST_55",                 // 213
    "QX_METRICS_API_PRE_56",                  // 214
    "QX_METRICS_API_POST_56",                 // 215
    "QX_METRICS_API_PRE_57",                  // 216
    "QX_METRICS_API_POST_57",                 // 217
    "QX_METRICS_API_PRE_58",                  // 218
    "QX_METRICS_API_POST_58",                 // 219
    "QX_METRICS_API_PRE_59",                  // 220
    "QX_METRICS_API_POST_59",                 // 221
    "QX_METRICS_API_PRE_60",                  // 222
    "QX_METRICS_API_POST_60",                 // 223
    "QX_METRICS_API_PRE_61",                  // 224
    "QX_METRICS_API_POST_61",                 // 225
    "QX_METRICS_API_PRE_62",                  // 226
    "QX_METRICS_API_POST_62",                 // 227
    "QX_METRICS_API_PRE_63",                  // 228
    "QX_METRICS_API_POST_63",                 // 229
    "QX_METRICS_API_PRE_64",                  // 230
    "QX_METRICS_API_POST_64",                 // 231
    "QX_METRICS_API_PRE_65",                  // 232
    "QX_METRICS_API_POST_65",                 // 233
    "QX_METRICS_API_PRE_66",                  // 234
    "QX_METRICS_API_POST_66",                 // 235
    "QX_METRICS_API_PRE_67",                  // 236
    "QX_METRICS_API_POST_67",                 // 237
    "QX_METRICS_API_PRE_68",                  // 238
    "QX_METRICS_API_POST_68",                 // 239
    "QX_METRICS_API_PRE_69",                  // 240
    "QX_METRICS_API_POST_69",                 // 241
    "QX_METRICS_API_PRE_70",                  // 242
    "QX_METRICS_API_POST_70",                 // 243
    "QX_METRICS_API_PRE_71",                  // 244
    "QX_METRICS_API_POST_71",                 // 245
    "QX_METRICS_API_PRE_72",                  // 246
    "QX_METRICS_API_POST_72",                 // 247
    "QX_METRICS_API_PRE_73",                  // 248
    "QX_METRICS_API_POST_73",                 // 249
    "QX_METRICS_API_PRE_74",                  // 250
    "QX_METRICS_API_POST_74",                 // 251
    "QX_METRICS_API_PRE_75",                  // 252
    "QX_METRICS_API_POST_75",                 // 253
    "QX_METRICS_API_PRE_76",                  // 254
    "QX_METRICS_API_POST_76",                 // 255
    "QX_METRICS_API_PRE_77",                  // 256
    "QX_METRICS_API_POST_77",                 // 257
    "QX_METRICS_API_PRE_78",                  // 258
    "QX_METRICS_API_POST_78",                 // 259
    "QX_METRICS_API_PRE_79",                  // 260
    "QX_METRICS_API_POST_79",                 // 261
    "QX_METRICS_API_PRE_80",                  // 262
    "QX_METRICS_API_POST_80",                 // 263
    "QX_METRICS_API_PRE_81",                  // 264
    "QX_METRICS_API_POST_81",                 // 265
    "QX_METRICS_API_PRE_83",                  // 266
    "QX_METRICS_API_POST_83",                 // 267
    "QX_METRICS_API_PRE_82",                  // 268
    "QX_METRICS_API_POST_82",                 // 269
    "QX_METRICS_API_PRE_84",                  // 270
    "QX_METRICS_API_POST_84",                 // 271
    "QX_METRICS_SUSPICIOUS_272",              // 272
    "QX_METRICS_SUSPICIOUS_273",              // 273
    "QX_METRICS_SUSPICIOUS_274",              // 274
    "QX_METRICS_SUSPICIOUS_275",              // 275
    "QX_METRICS_SUSPICIOUS_276",              // 276
    "QX_METRICS_SUSPICIOUS_277",              // 277
    "QX_METRICS_SUSPICIOUS_278",              // 278
    "QX_METRICS_SUSPICIOUS_279",              // 279
    "QX_METRICS_PROCESS_280",                 // 280
    "QX_METRICS_PROCESS_281",                 // 281
    "QX_METRICS_WMI",                         // 282
    "QX_METRICS_EXPLOIT_283",                 // 283
    "QX_METRICS_EXPLOIT_284",                 // 284
    "QX_METRICS_EXPLOIT_14",                  // 285
    "QX_METRICS_EXPLOIT_15",                  // 286
    "QX_METRICS_API_85",                      // 287
    "QX_METRICS_FILE_15",                     // 288
    "QX_METRICS_API_PRE_86",                  // 289
    "QX_METRICS_API_POST_86",                 // 290
    "QX_METRICS_API_PRE_87",                  // 291
    "QX_METRICS_API_POST_87",                 // 292
    "QX_METRICS_API_PRE_88",                  // 293
    "QX_METRICS_API_POST_88",                 // 294
    "QX_METRICS_API_PRE_89",                  // 295
    "QX_METRICS_API_POST_89",                 // 296
    "QX_METRICS_API_PRE_90",                  // 297
    "QX_METRICS_API_POST_90",                 // 298
    "QX_METRICS_API_PRE_91",                  // 299
    "QX_METRICS_API_POST_91",                 // 300
    "QX_METRICS_API_PRE_92",                  // 301
    "QX_METRICS_API_POST_92",                 // 302
    "QX_METRICS_API_PRE_93",                  // 303
    "QX_METRICS_API_POST_93",                 // 304
    "QX_METRICS_API_PRE_94",                  // 305
    "QX_METRICS_API_POST_94",                 // 306
    "QX_METRICS_API_PRE_95",                  // 307
    "QX_METRICS_API_POST_95",                 // 308
    "QX_METRICS_API_PRE_96",                  // 309
    "QX_METRICS_API_POST_96",                 // 310
    "QX_METRICS_API_PRE_97",                  // 311
    "QX_METRICS_API_POST_97",                 // 312
    "QX_METRICS_API_PRE_98",                  // 313
    "QX_METRICS_API_POST_98",                 // 314
    "QX_METRICS_FILE_16",                     // 315
    "QX_METRICS_FILE_17",                     // 316
    "QX_METRICS_FILE_18",                     // 317
    "QX_METRICS_FILE_19",                     // 318
    "QX_METRICS_API_PRE_99",                  // 319
    "QX_METRICS_API_POST_99",                 // 320
    "QX_METRICS_AMSI_SCRIPT",                 // 321
    "QX_METRICS_API_PRE_100",                 // 322
    "QX_METRICS_API_POST_100",                // 323
    "QX_METRICS_FILE_PRE_SETREPARSEPOINT",    // 324
    "QX_METRICS_FILE_POST_SETREPARSEPOINT",   // 325
};
