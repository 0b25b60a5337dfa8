# Sourced by run.sh and test.sh (from the repository's root): when the third-party sources
# of the VST3 build are at ../shared/vendor, vst3_args turns the VST3 module on with them.
vst3_args=()
if [ -d ../shared/vendor ]; then
  vendor=$(cd ../shared/vendor && pwd)
  vst3_args=(-DZV_VST3=ON -DCLAP_WRAPPER_ROOT="$vendor/clap-wrapper"
    -DCLAP_SDK_ROOT="$vendor/clap" -DVST3_SDK_ROOT="$vendor/vst3sdk")
fi
