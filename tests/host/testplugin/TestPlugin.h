#pragma once

#include "SlGfwPluginByMakroBaseV3.h"

// The plug-in object of the test plug-in: the dialog "Gleanix" and every form class of
// the dialog configuration, all made by TestForm.
class TestPlugin : public SlGfwPluginByMakroBaseV3
{
    Q_OBJECT

public:
    TestPlugin();
    ~TestPlugin() override;
};
