# The rider's tuning values, packaged as they stand (the game reads and checks them when it builds the
# play scene; a test checks the shipped file).
set(HERDHOP_RIDER_TUNING ${CMAKE_CURRENT_LIST_DIR}/Tuning.tsv)
herdhop_content_step(NAME rider
    OUTPUTS ${HERDHOP_PACKAGE_DIR}/Rider/Tuning.tsv
    DEPENDS ${HERDHOP_RIDER_TUNING}
    COMMAND ${CMAKE_COMMAND} -E copy ${HERDHOP_RIDER_TUNING} ${HERDHOP_PACKAGE_DIR}/Rider/Tuning.tsv
    COMMENT "Packaging the rider's tuning values")
