/*
 * Defines three GObject types by hand: a device that builds its element from a text description, a
 * provider that lists such devices, and a camera bin with an index property. setTestDevices stores
 * the specs, and each probe turns them into new device objects under the same mutex. When a device
 * is asked for its element, createElement parses the description kept in that device.
 * makeTestDevice takes the same route through newDevice but bypasses the provider and its list.
 */
#include "media/support/test_devices.h"

#include <mutex>

namespace {

// The parent struct must stay first, since GObject code and the casts here use one pointer for
// both types. The device owns the element string: newDevice duplicates it and deviceFinalize frees
// it.
struct TestDevice {
    GstDevice parent;
    gchar* element;
};
struct TestDeviceClass {
    GstDeviceClass parentClass;
};
struct TestProvider {
    GstDeviceProvider parent;
};
struct TestProviderClass {
    GstDeviceProviderClass parentClass;
};

// Set in deviceClassInit so that deviceFinalize can chain up to GstDevice's own cleanup.
GObjectClass* deviceParentClass = nullptr;

// Held while specs is read or replaced, so a probe sees either the whole old list or the whole new
// one.
std::mutex specsMutex;
std::vector<testkit::DeviceSpec> specs;

// Reached through the create_element slot of the device class. An empty description yields null,
// which lets a test provoke a device that cannot make an element. Parse errors are printed, and
// whatever the parser returned is still handed back.
GstElement* createElement(GstDevice* device, const gchar* name) {
    const gchar* description = reinterpret_cast<TestDevice*>(device)->element;
    if (!description || !*description) return nullptr;
    GError* error = nullptr;
    // A chain becomes a bin with a ghost pad, like a real device's wrapper.
    GstElement* element = g_strrstr(description, "!")
                              ? gst_parse_bin_from_description(description, TRUE, &error)
                              : gst_parse_launch(description, &error);
    if (error) {
        g_printerr("test device element \"%s\": %s\n", description, error->message);
        g_error_free(error);
    }
    if (element && name) gst_object_set_name(GST_OBJECT(element), name);
    return element;
}

// Frees the device's own string first and calls the parent last, because the parent's finalize
// releases the instance memory.
void deviceFinalize(GObject* object) {
    g_free(reinterpret_cast<TestDevice*>(object)->element);
    deviceParentClass->finalize(object);
}

void deviceClassInit(gpointer klass, gpointer) {
    deviceParentClass = G_OBJECT_CLASS(g_type_class_peek_parent(klass));
    G_OBJECT_CLASS(klass)->finalize = deviceFinalize;
    GST_DEVICE_CLASS(klass)->create_element = createElement;
}

GType deviceType() {
    // A type name can be registered only once per process; the static local does it on the first
    // call and returns the same type afterwards. providerType and cameraType work the same way.
    static GType type =
        g_type_register_static_simple(GST_TYPE_DEVICE, "LumoraTestDevice", sizeof(TestDeviceClass),
                                      deviceClassInit, sizeof(TestDevice), nullptr, GTypeFlags(0));
    return type;
}

GstDevice* newDevice(const testkit::DeviceSpec& spec) {
    GstCaps* caps = spec.caps.empty() ? nullptr : gst_caps_from_string(spec.caps.c_str());
    // Without caps, the null in place of the property name ends the argument list early, so the
    // "caps" property is left unset.
    auto* device = static_cast<GstDevice*>(
        g_object_new(deviceType(), "display-name", spec.name.c_str(), "device-class",
                     spec.deviceClass.c_str(), caps ? "caps" : nullptr, caps, nullptr));
    if (caps) gst_caps_unref(caps);
    reinterpret_cast<TestDevice*>(device)->element = g_strdup(spec.element.c_str());
    return device;
}

// Builds new objects on each call, so devices from an earlier probe keep their descriptions after
// setTestDevices changes the list.
GList* probe(GstDeviceProvider*) {
    std::lock_guard lock(specsMutex);
    GList* list = nullptr;
    for (const auto& spec : specs) list = g_list_append(list, newDevice(spec));
    return list;
}

void providerClassInit(gpointer klass, gpointer) {
    auto* providerClass = GST_DEVICE_PROVIDER_CLASS(klass);
    providerClass->probe = probe;
    gst_device_provider_class_set_static_metadata(
        providerClass, "Lumora test devices", "Source/Video/Audio",
        "Cameras and inputs made in the test", "Lumora tests");
}

GType providerType() {
    static GType type = g_type_register_static_simple(
        GST_TYPE_DEVICE_PROVIDER, "LumoraTestDeviceProvider", sizeof(TestProviderClass),
        providerClassInit, sizeof(TestProvider), nullptr, GTypeFlags(0));
    return type;
}

// "lumoratestcamera": a bin around a live videotestsrc with the integer
// "device-index" property that some platforms' camera elements carry.
struct TestCamera {
    GstBin parent;
    gint deviceIndex;
};
struct TestCameraClass {
    GstBinClass parentClass;
};

void cameraSetProperty(GObject* object, guint id, const GValue* value, GParamSpec* spec) {
    // Id 1 is the number under which cameraClassInit installs "device-index"; the getter uses the
    // same one.
    if (id == 1)
        reinterpret_cast<TestCamera*>(object)->deviceIndex = g_value_get_int(value);
    else
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
}

void cameraGetProperty(GObject* object, guint id, GValue* value, GParamSpec* spec) {
    if (id == 1)
        g_value_set_int(value, reinterpret_cast<TestCamera*>(object)->deviceIndex);
    else
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
}

void cameraClassInit(gpointer klass, gpointer) {
    auto* objectClass = G_OBJECT_CLASS(klass);
    objectClass->set_property = cameraSetProperty;
    objectClass->get_property = cameraGetProperty;
    g_object_class_install_property(
        objectClass, 1,
        g_param_spec_int("device-index", "Device index", "Index of the camera", -1, 64, -1,
                         GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
    gst_element_class_set_static_metadata(GST_ELEMENT_CLASS(klass), "Lumora test camera",
                                          "Source/Video", "A test pattern with a device index",
                                          "Lumora tests");
}

void cameraInit(GTypeInstance* instance, gpointer) {
    auto* self = reinterpret_cast<TestCamera*>(instance);
    // The default of -1 in the param spec is not applied to the field by itself, so it is set here
    // to agree with it.
    self->deviceIndex = -1;
    GstElement* pattern = gst_element_factory_make("videotestsrc", nullptr);
    g_object_set(pattern, "is-live", TRUE, nullptr);
    gst_bin_add(GST_BIN(self), pattern);
    GstPad* target = gst_element_get_static_pad(pattern, "src");
    // A bin has no pads of its own; the ghost pad exposes the inner source's output so the camera
    // links like a plain source element. The pad reference from the lookup is dropped right after.
    gst_element_add_pad(GST_ELEMENT(self), gst_ghost_pad_new("src", target));
    gst_object_unref(target);
}

GType cameraType() {
    static GType type = g_type_register_static_simple(
        GST_TYPE_BIN, "LumoraTestCamera", sizeof(TestCameraClass), cameraClassInit,
        sizeof(TestCamera), cameraInit, GTypeFlags(0));
    return type;
}

}  // namespace

namespace testkit {

void registerTestDeviceProvider() {
    // The static initialiser makes repeated calls harmless. The camera element is registered only
    // if the provider was.
    static const bool registered =
        gst_device_provider_register(nullptr, "lumoratestdevices", GST_RANK_PRIMARY + 1,
                                     providerType()) &&
        gst_element_register(nullptr, "lumoratestcamera", GST_RANK_NONE, cameraType());
    (void)registered;
}

void setTestDevices(std::vector<DeviceSpec> devices) {
    std::lock_guard lock(specsMutex);
    specs = std::move(devices);
}

GstDevice* makeTestDevice(const DeviceSpec& spec) {
    // newDevice returns a floating reference; sinking it gives the caller an ordinary one to
    // release with gst_object_unref.
    return GST_DEVICE(gst_object_ref_sink(newDevice(spec)));
}

}  // namespace testkit
