#pragma once

#include "engine/core/Engine.h"

#include <string>

// Opens the game's store page and the publisher's page of games; kept across scenes.
class URLsManager : public engine::Behaviour {
public:
    static engine::Ref<URLsManager> instance;
    std::string gameURL;
    std::string freeGamesURL;

    void OpenGameURL();
    void OpenFreeGamesURL();

    void Awake() override;
};
