#pragma once

#include <string>

#include "character/QXEntity.h"

// The fallback model: plays the full set of character animation names with
// the three a minimal model has ("idle", "run", "attack_1"). Characters show
// it while their own parts load.
class QXDefaultEntity : public QXEntity {
    QX_DECLARE_TYPE(QXDefaultEntity)
public:
    // The placeholder model's mesh url; empty means no placeholder.
    static std::string DEFAULT_MESH_URL;

    QXDefaultEntity() = default;

    // The name each character animation maps to.
    static std::string mapAnimName(const std::string& animName);
    // Plays the mapped name; hurt, dead and attack_1 once, every other
    // name looping, whatever the caller asked.
    void setAnimName(const std::string& animName, const std::string& next, bool playOnce = false, bool restart = false,
                     bool holdEnd = false, bool fromHit = false) override;
};
