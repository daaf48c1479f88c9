// Everything of the headless host in one include.
#pragma once

#include "host/GLContext.h"
#include "host/GLObjects.h"
#include "host/Images.h"
#include "host/Instance.h"
#include "host/Library.h"
