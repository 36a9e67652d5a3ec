#pragma once
// The components the shipped plug-in runs on: the signature check, the driver
// helper over the helper library and the event worker pool.
#include "AdapterPorts.h"

IPluginComponents& ProductionComponents();
