#!/usr/bin/env python3
"""Generates the reflection records of the renderer's asset classes.

    generate_metadata.py --schema-dir DIR --schemas a,b --output-dir OUT --name NAME [--setup]

Reads the schema modules (see schema/model.py) and writes OUT/NAME.h, which
declares the record getters, and OUT/NAME.cpp, which defines the records, the
class hooks, the property thunks and, with --setup, setupDrawMetaData: the
registration of every type the schemas define, in the order of
schema/registration_order.py.

Generated function names follow the type spellings: every character other
than a letter, a digit or an underscore is written as "_<code>_", so
"cHcTexture *" gives getTypeMetaData_cHcTexture_32__42_.
"""

import argparse
import importlib
import os
import sys

# Built-in value types: registry spelling -> (getter suffix, kind, bytes).
BUILTINS = {
    "sInt8": ("sInt8", "signed", 1),
    "sInt16": ("sInt16", "signed", 2),
    "sInt32": ("sInt32", "signed", 4),
    "sInt64": ("sInt64", "signed", 8),
    "sUInt8": ("sUInt8", "unsigned", 1),
    "sUInt16": ("sUInt16", "unsigned", 2),
    "sUInt32": ("sUInt32", "unsigned", 4),
    "sUInt64": ("sUInt64", "unsigned", 8),
    "sFloat32": ("sFloat32", "float", 4),
    "sFloat64": ("sFloat64", "float", 8),
    "sDeltaBool": ("bool", "bool", 1),
    "cDeltaString": ("cDeltaString", "string", 0),
    "void": ("void", "void", 0),
}

# Classes whose records the reflection library defines itself.
LIBRARY_CLASSES = {"cDeltaBlobOwner": "reflection/values/blob_owner.h"}


class SchemaError(Exception):
    pass


def mangle(spelling):
    return "".join(c if c.isalnum() or c == "_" else f"_{ord(c)}_" for c in spelling)


def pointee_of(spelling):
    """The class or type a pointer or reference spelling designates, or None."""
    for suffix in (" *", " & "):
        if spelling.endswith(suffix):
            return spelling[: -len(suffix)]
    return None


def cxx_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


class Generator:
    def __init__(self, modules):
        self.classes = {}
        self.enums = {}
        self.headers = []
        for module in modules:
            for enum in getattr(module, "ENUMS", []):
                self._define(self.enums, enum)
            for clazz in getattr(module, "CLASSES", []):
                self._define(self.classes, clazz)
        self.pointers = []
        self._check()

    def _define(self, table, item):
        if item.name in self.classes or item.name in self.enums:
            raise SchemaError(f"{item.name} is described twice")
        table[item.name] = item
        if item.header not in self.headers:
            self.headers.append(item.header)

    # --- Checking ---------------------------------------------------------

    def is_class(self, name):
        return name in self.classes or name in LIBRARY_CLASSES

    def known(self, spelling):
        pointee = pointee_of(spelling)
        if pointee is not None:
            return self.is_class(pointee) or pointee in BUILTINS
        return spelling in BUILTINS or spelling in self.enums or self.is_class(spelling)

    def _check(self):
        from model import ARRAY_FORMS, FORMS, INSERT_ONLY, CREATED_BY_COUNT, RESIZABLE_ARRAY

        for clazz in self.classes.values():
            for base in clazz.bases:
                if not self.is_class(base):
                    raise SchemaError(f"{clazz.name}: base {base} is not described")
            names = set()
            for prop in self.flattened(clazz):
                if prop[1].name in names:
                    raise SchemaError(f"{clazz.name}: property {prop[1].name} occurs twice")
                names.add(prop[1].name)
            for prop in clazz.properties:
                where = f"{clazz.name}::{prop.name}"
                if prop.form not in FORMS:
                    raise SchemaError(f"{where}: unknown form {prop.form!r}")
                if not self.known(prop.type):
                    raise SchemaError(f"{where}: type {prop.type!r} is not described")
                if prop.owned and pointee_of(prop.type) is None and prop.form not in ARRAY_FORMS:
                    raise SchemaError(f"{where}: only pointers and arrays can be owned")
                if prop.form in ARRAY_FORMS and prop.count is None and prop.member is None:
                    raise SchemaError(f"{where}: an array needs its count")
                if prop.form == INSERT_ONLY and prop.insert is None:
                    raise SchemaError(f"{where}: an insert-only list needs insert")
                if prop.form in (RESIZABLE_ARRAY, CREATED_BY_COUNT) and prop.set_count is None:
                    raise SchemaError(f"{where}: a resizable array needs set_count")
                if prop.form == CREATED_BY_COUNT and pointee_of(prop.type) is None:
                    raise SchemaError(f"{where}: elements read in place are reached by reference")
                if prop.get is None and prop.set is None and prop.member is None:
                    raise SchemaError(f"{where}: no access to the value")
            for conversion in clazz.conversions:
                if conversion.returns not in self.classes:
                    raise SchemaError(f"{clazz.name}: conversion to undescribed {conversion.returns}")

    def bases_first(self):
        """The classes, each after its described bases."""
        done = []

        def visit(clazz):
            if clazz in done:
                return
            for base in clazz.bases:
                if base in self.classes:
                    visit(self.classes[base])
            done.append(clazz)

        for clazz in self.classes.values():
            visit(clazz)
        return done

    def flattened(self, clazz):
        """(declaring class, property) over the bases' lists, then its own."""
        result = []
        for base in clazz.bases:
            if base in self.classes:
                result.extend(self.flattened(self.classes[base]))
        result.extend((clazz.name, prop) for prop in clazz.properties)
        return result

    # --- Value slots ------------------------------------------------------

    def value_kind(self, spelling):
        if pointee_of(spelling) is not None:
            return ("pointer", 0)
        if spelling in BUILTINS:
            _, kind, size = BUILTINS[spelling]
            return (kind, size)
        if spelling in self.enums:
            return ("enum", 4)
        return ("class", 0)

    def store(self, spelling, expression):
        kind, size = self.value_kind(spelling)
        bits = size * 8
        if kind == "signed":
            return f"hcStoreSlot<std::int64_t>(slot, static_cast<std::int64_t>(static_cast<std::int{bits}_t>({expression})));"
        if kind == "unsigned":
            return f"hcStoreSlot<std::uint64_t>(slot, static_cast<std::uint64_t>(static_cast<std::uint{bits}_t>({expression})));"
        if kind == "float":
            return f"hcStoreSlot<double>(slot, static_cast<double>({expression}));"
        if kind == "bool":
            return f"hcStoreSlot<std::uint8_t>(slot, ({expression}) ? 1 : 0);"
        if kind == "string":
            return f"::new (slot) cDeltaString({expression});"
        if kind == "enum":
            return f"hcStoreSlot<std::int32_t>(slot, static_cast<std::int32_t>({expression}));"
        if kind == "pointer":
            target = pointee_of(spelling)
            return f"hcStoreSlot<void*>(slot, static_cast<void*>(static_cast<{target}*>({expression})));"
        return f"::new (slot) {spelling}({expression});"

    def load(self, spelling):
        kind, size = self.value_kind(spelling)
        bits = size * 8
        if kind == "signed":
            return f"const std::int{bits}_t v = static_cast<std::int{bits}_t>(hcLoadSlot<std::int64_t>(slot));"
        if kind == "unsigned":
            return f"const std::uint{bits}_t v = static_cast<std::uint{bits}_t>(hcLoadSlot<std::uint64_t>(slot));"
        if kind == "float":
            ctype = "float" if size == 4 else "double"
            return f"const {ctype} v = static_cast<{ctype}>(hcLoadSlot<double>(slot));"
        if kind == "bool":
            return "const bool v = hcLoadSlot<std::uint8_t>(slot) != 0;"
        if kind == "string":
            return "const cDeltaString& v = *static_cast<const cDeltaString*>(slot);"
        if kind == "enum":
            return f"const {spelling} v = static_cast<{spelling}>(hcLoadSlot<std::int32_t>(slot));"
        if kind == "pointer":
            target = pointee_of(spelling)
            return f"{target}* const v = static_cast<{target}*>(hcLoadSlot<void*>(slot));"
        return f"const {spelling}& v = *static_cast<const {spelling}*>(slot);"

    # --- Record names -----------------------------------------------------

    @staticmethod
    def type_getter(spelling):
        if spelling in BUILTINS:
            return f"getTypeMetaData_{BUILTINS[spelling][0]}"
        return f"getTypeMetaData_{mangle(spelling)}"

    @staticmethod
    def property_getter(owner, declaring, name):
        return f"cDelta_{mangle(owner)}::getMetaData_{mangle(declaring)}__Property__{name}"

    @staticmethod
    def thunk(declaring, what, name, suffix=""):
        return f"cDelta_{mangle(declaring)}::thunk{mangle(declaring)}__MemberFunction__{what}{name}{suffix}"

    # --- Emission ---------------------------------------------------------

    def collect_pointers(self, order):
        spellings = []
        for clazz in self.classes.values():
            for prop in clazz.properties:
                if pointee_of(prop.type) is not None and prop.type not in spellings:
                    spellings.append(prop.type)
        for spelling in order:
            if pointee_of(spelling) is not None and spelling not in spellings and self.known(spelling):
                spellings.append(spelling)
        self.pointers = spellings

    def emit_header(self, name):
        out = [
            "// Generated by metadata/generate_metadata.py from the asset schemas; do not edit.",
            "#pragma once",
            "",
            '#include "reflection/types/delta_records.h"',
            "",
        ]
        for spelling in list(self.classes) + list(self.enums) + self.pointers:
            out.append(f"sDeltaType* {self.type_getter(spelling)}(); // {spelling}")
        for clazz in self.classes.values():
            out.append(f"sDeltaClass* getMetaData_{mangle(clazz.name)}();")
            if clazz.vector_elements is not None:
                out.append(f"sDeltaVectorType* getVectorTypeMetaData_{mangle(clazz.name)}();")
        for enum in self.enums.values():
            out.append(f"sDeltaEnum* getMetaData_{mangle(enum.name)}();")
        return "\n".join(out) + "\n"

    def emit_source(self, name, order, setup):
        out = [
            "// Generated by metadata/generate_metadata.py from the asset schemas; do not edit.",
            f'#include "{name}.h"',
            "",
            "#include <cstdint>",
            "#include <new>",
            "#include <typeinfo>",
            "",
            '#include "metadata/thunk_support.h"',
            '#include "reflection/values/blob_owner.h"',
            '#include "reflection/types/builtin_types.h"',
            '#include "reflection/types/delta_attributes.h"',
            '#include "reflection/types/delta_class.h"',
            '#include "reflection/types/metadata_registry.h"',
            '#include "reflection/types/metadata_setup.h"',
        ]
        out += [f'#include "{header}"' for header in self.headers]
        out.append("")
        out.append("// Type records.")
        for spelling in list(self.classes) + list(self.enums) + self.pointers:
            out += self.emit_type_record(spelling)
        for enum in self.enums.values():
            out += self.emit_enum(enum)
        for clazz in self.bases_first():
            out += self.emit_class(clazz)
        if setup:
            out += self.emit_setup(order)
        return "\n".join(out) + "\n"

    def emit_type_record(self, spelling):
        getter = self.type_getter(spelling)
        pointee = pointee_of(spelling)
        if pointee is not None:
            body = f"{{DELTA_KIND_POINTER, uDeltaTypeDetail(&{self.type_getter(pointee)}), {{}}, nullptr}}"
        elif spelling in self.enums:
            body = f"{{DELTA_KIND_ENUM, uDeltaTypeDetail(&getMetaData_{mangle(spelling)}), {{}}, nullptr}}"
        elif self.classes[spelling].vector_elements is not None:
            body = (f"{{DELTA_KIND_VECTOR, uDeltaTypeDetail(&getMetaData_{mangle(spelling)}), "
                    f"&getVectorTypeMetaData_{mangle(spelling)}, nullptr}}")
        else:
            body = f"{{DELTA_KIND_CLASS, uDeltaTypeDetail(&getMetaData_{mangle(spelling)}), {{}}, nullptr}}"
        return [
            f"sDeltaType* {getter}()",
            "{",
            f"    static sDeltaType record = {body};",
            "    return &record;",
            "}",
            "",
        ]

    def emit_enum(self, enum):
        m = mangle(enum.name)
        out = []
        for member, value in enum.members:
            out.append(f"static_assert(static_cast<std::int32_t>({enum.name}::{member}) == {value});")
        out += [f"sDeltaEnum* getMetaData_{m}()", "{", "    static sDeltaEnumMember members[] = {"]
        for member, value in enum.members:
            out.append(f"        {{nullptr, {cxx_string(member)}, {value}}},")
        out += [
            "    };",
            f"    static sDeltaEnum record = {{{cxx_string(enum.name)}, &{self.type_getter(enum.name)}, 0, 4, "
            f"{len(enum.members)}, members}};",
            "    return &record;",
            "}",
            "",
        ]
        return out

    def emit_thunks(self, clazz):
        from model import (ARRAY_FORMS, CREATED_BY_COUNT, FIXED_ARRAY, INSERT_ONLY, READ_ONLY,
                           WRITE_ONLY)

        t = clazz.name
        out = []
        for prop in clazz.properties:
            array = prop.form in ARRAY_FORMS
            index = "[i]" if array else ""
            get = prop.get or (f"o->{prop.member}{index}" if prop.member else None)
            if prop.form == CREATED_BY_COUNT and prop.get is None:
                get = f"&o->{prop.member}[i]"
            setter = prop.set or (f"o->{prop.member}{index} = v" if prop.member else None)
            has_get = get is not None and prop.form != WRITE_ONLY
            has_set = setter is not None and prop.form not in (READ_ONLY, INSERT_ONLY, CREATED_BY_COUNT)
            prop._has = {"get": has_get, "set": has_set}
            typed = f"    [[maybe_unused]] {t}* const o = static_cast<{t}*>(object);"
            if has_get:
                out += [f"    static void {self.thunk_name(t, 'get', prop.name)}(void* object, void* slot, int i)",
                        "    {", "        if (slot == nullptr)", "            return;", "    " + typed,
                        "        (void)i;", f"        {self.store(prop.type, get)}", "    }"]
            if has_set:
                out += [f"    static void {self.thunk_name(t, 'set', prop.name)}(void* object, void* slot, int i)",
                        "    {", "        if (slot == nullptr)", "            return;", "    " + typed,
                        "        (void)i;", f"        {self.load(prop.type)}", f"        {setter};", "    }"]
            if array:
                count = prop.count or f"o->{prop.member}Count"
                out += [f"    static std::int32_t {self.thunk_name(t, 'get', prop.name, 'Count')}(void* object)",
                        "    {", "    " + typed, f"        return static_cast<std::int32_t>({count});", "    }"]
                prop._has["count"] = True
                if prop.form not in (FIXED_ARRAY, INSERT_ONLY):
                    out += [f"    static void {self.thunk_name(t, 'set', prop.name, 'Count')}(void* object, int n)",
                            "    {", "    " + typed, f"        {prop.set_count};", "    }"]
                    prop._has["set_count"] = True
            if prop.form == INSERT_ONLY:
                out += [f"    static void {self.thunk_name(t, 'insert', prop.name)}(void* object, void* slot, void*)",
                        "    {", "        if (slot == nullptr)", "            return;", "    " + typed,
                        f"        {self.load(prop.type)}", f"        {prop.insert};", "    }"]
                prop._has["insert"] = True
            if prop.address:
                address = prop.pointer or f"&o->{prop.member}{index}"
                out += [f"    static void* {self.thunk_name(t, 'get', prop.name, '__AsPointer')}(void* object, int i)",
                        "    {", "    " + typed, "        (void)i;",
                        f"        return static_cast<void*>({address});", "    }"]
        return out

    @staticmethod
    def thunk_name(declaring, what, name, suffix=""):
        return f"thunk{mangle(declaring)}__MemberFunction__{what}{name}{suffix}"

    def emit_attribute(self, clazz, prop, number):
        from model import DEFAULT_NULL_REFERENCE, ONLY_OWNER, Default

        attribute = prop.attribute
        if isinstance(attribute, Default):
            if attribute.ctype == "string":
                ctype = "cFxString<char16_t>"
                value = f"cFxString<char16_t>(u{cxx_string(str(attribute.value))})"
            else:
                ctype = attribute.ctype
                value = str(attribute.value).lower() if attribute.ctype == "bool" else str(attribute.value)
                if attribute.ctype == "float" and "." not in value and "e" not in value:
                    value += ".0"
                if attribute.ctype == "float":
                    value += "f"
            make = f"static cDeltaDefaultValue<{ctype}> attribute({value});"
        elif attribute == ONLY_OWNER:
            make = "static cDeltaOnlyOwner attribute;"
        elif attribute == DEFAULT_NULL_REFERENCE:
            make = "static cDeltaDefaultNullReference attribute;"
        else:
            raise SchemaError(f"{clazz.name}::{prop.name}: unknown attribute {attribute!r}")
        return [
            f"    static const sDeltaAttributeList* dummy_getAttributes_{number}()",
            "    {",
            f"        {make}",
            "        static cDeltaAttribute* const attributes[] = {&attribute};",
            "        static const sDeltaAttributeList list = {1, attributes};",
            "        return &list;",
            "    }",
        ]

    def emit_class(self, clazz):
        from model import ARRAY_FORMS

        t = clazz.name
        m = mangle(t)
        out = [f"// {t}", f"struct cDelta_{m}", "{"]
        out += self.emit_thunks(clazz)
        attribute_getters = {}
        for number, prop in enumerate(p for p in clazz.properties if p.attribute is not None):
            out += self.emit_attribute(clazz, prop, number)
            attribute_getters[prop.name] = f"&cDelta_{m}::dummy_getAttributes_{number}"
        for conversion in clazz.conversions:
            c = mangle(conversion.name)
            out += [f"    static void thunk{m}__MemberFunction__{c}(void* object, void* result, void**)",
                    "    {",
                    f"        const {conversion.returns}& converted = *static_cast<{t}*>(object);",
                    f"        *static_cast<void**>(result) = const_cast<{conversion.returns}*>(&converted);",
                    "    }"]
        # Property records: the class's own, and a copy of each inherited one.
        for declaring, prop in self.flattened(clazz):
            owner = self.classes[declaring]
            flags = []
            if prop.form in ARRAY_FORMS:
                flags.append("kDeltaPropertyArray")
            if prop.owned:
                flags.append("kDeltaPropertyOwning")
            if prop.address:
                flags.append("kDeltaPropertyGetAsPointer")
            has = getattr(prop, "_has", None)
            if has is None:
                self.emit_thunks(owner)
                has = prop._has

            def hook(present, what, suffix=""):
                return f"&{self.thunk(declaring, what, prop.name, suffix)}" if present else "nullptr"

            attributes = "nullptr"
            if prop.attribute is not None:
                index = [p.name for p in owner.properties if p.attribute is not None].index(prop.name)
                attributes = f"&cDelta_{mangle(declaring)}::dummy_getAttributes_{index}"
            out += [
                f"    static sDeltaProperty* getMetaData_{mangle(declaring)}__Property__{prop.name}()",
                "    {",
                "        static sDeltaProperty record = {",
                f"            {' | '.join(flags) if flags else '0'},",
                f"            &{self.type_getter(prop.type)},",
                f"            {cxx_string(prop.name)},",
                f"            {hook(has.get('count'), 'get', 'Count')},",
                f"            {hook(has.get('set_count'), 'set', 'Count')},",
                f"            {hook(has.get('get'), 'get')},",
                f"            {hook(has.get('set'), 'set')},",
                f"            {hook(has.get('insert'), 'insert')},",
                "            nullptr,",
                f"            {attributes},",
                f"            {hook(prop.address, 'get', '__AsPointer')},",
                "        };",
                "        return &record;",
                "    }",
            ]
        out += ["};", ""]
        # Conversion records.
        for conversion in clazz.conversions:
            c = mangle(conversion.name)
            out += [f"sDeltaMemberFunction* getMetaData_{m}__MemberFunction__{c}()", "{",
                    "    static sDeltaMemberFunction record = {0x30000u, "
                    f"&{self.type_getter(conversion.returns)}, {cxx_string(conversion.name)}, 0, nullptr, "
                    f"&cDelta_{m}::thunk{m}__MemberFunction__{c}, nullptr}};",
                    "    return &record;", "}", ""]
        # Class hooks.
        args = clazz.construct_args
        if clazz.concrete:
            out += [f"void construct_{m}(void* storage)", "{", "    if (storage != nullptr)",
                    f"        ::new (storage) {t}({args});", "}", "",
                    f"void* operatorNew_{m}()", "{", f"    return hcDeltaNew<{t}>({args});", "}", ""]
        out += [f"void destruct_{m}(void* object)", "{", "    if (object != nullptr)",
                f"        static_cast<{t}*>(object)->~{t.split('::')[-1]}();", "}", "",
                f"void operatorDelete_{m}(void* object)", "{", f"    delete static_cast<{t}*>(object);", "}", ""]
        flags = []
        if clazz.polymorphic:
            flags.append("kDeltaClassPolymorphic")
        if not clazz.concrete:
            flags.append("kDeltaClassAbstract")
        entries = self.flattened(clazz)
        out += [f"sDeltaClass* getMetaData_{m}()", "{"]
        if clazz.bases:
            out.append("    static sDeltaBaseClass bases[] = {")
            for base in clazz.bases:
                out.append(f"        {{nullptr, nullptr, &getMetaData_{mangle(base)}, "
                           f"&DeltaCastToBaseClass<{t}, {base}>}},")
            out.append("    };")
        if entries:
            out.append("    static sDeltaClassProperty properties[] = {")
            for declaring, prop in entries:
                out.append(f"        {{nullptr, &DeltaCastToBaseClass<{t}, {declaring}>, "
                           f"&{self.property_getter(t, declaring, prop.name)}, {{}}}},")
            out.append("    };")
        if clazz.conversions:
            out.append("    static sDeltaClassMemberFunction functions[] = {")
            for conversion in clazz.conversions:
                out.append(f"        {{nullptr, &DeltaCastToBaseClass<{t}, {t}>, "
                           f"&getMetaData_{m}__MemberFunction__{mangle(conversion.name)}}},")
            out.append("    };")
        concrete = clazz.concrete
        out += [
            "    static sDeltaClass record = {",
            f"        {cxx_string(t)},",
            f"        &{self.type_getter(t)},",
            f"        &typeid({t}),",
            f"        {' | '.join(flags) if flags else '0'},",
            f"        static_cast<std::int32_t>(sizeof({t})),",
            f"        {f'&construct_{m}' if concrete else 'nullptr'},",
            f"        &destruct_{m},",
            f"        {f'&operatorNew_{m}' if concrete else 'nullptr'},",
            f"        &operatorDelete_{m},",
            f"        {f'&DeltaCastMostDerived<{t}>' if clazz.polymorphic else 'nullptr'},",
            f"        {len(clazz.bases)},",
            f"        {'bases' if clazz.bases else 'nullptr'},",
            f"        {len(entries)},",
            f"        {'properties' if entries else 'nullptr'},",
            f"        {len(clazz.conversions)},",
            f"        {'functions' if clazz.conversions else 'nullptr'},",
            "        nullptr,",
            "        nullptr,",
            "    };",
            "    return &record;",
            "}",
            "",
        ]
        if clazz.vector_elements is not None:
            n = clazz.vector_elements
            out += [
                f"static void thunkGet{m}Element(void* object, void* out, int index)", "{",
                "    hcCopyFloat(out, static_cast<float*>(object) + index);", "}", "",
                f"static void thunkSet{m}Element(void* object, void* in, int index)", "{",
                "    hcCopyFloat(static_cast<float*>(object) + index, in);", "}", "",
                f"static void thunkConstruct{m}FromElements(void* storage, void* elements, unsigned count)", "{",
                "    if (storage == nullptr)", "        return;",
                f"    ::new (storage) {t}({args});",
                f"    for (unsigned i = 0; i < count && i < {n}u; ++i)",
                "        hcCopyFloat(static_cast<float*>(storage) + i, static_cast<float*>(elements) + i);", "}", "",
                f"static_assert(sizeof({t}) == {n} * sizeof(float), \"{t} is {n} packed floats\");",
                f"sDeltaVectorType* getVectorTypeMetaData_{m}()", "{",
                f"    static sDeltaVectorType record = {{{cxx_string(t)}, 0, {n}, &getTypeMetaData_sFloat32, "
                f"&thunkGet{m}Element, &thunkSet{m}Element, &thunkConstruct{m}FromElements}};",
                "    return &record;", "}", "",
            ]
        return out

    def emit_setup(self, order):
        out = [
            "// Registers every type above once, in the fixed order; types the schemas",
            "// do not describe yet are absent from the sequence.",
            "void setupDrawMetaData()",
            "{",
            "    static bool done = false;",
            "    if (done)",
            "        return;",
            "    done = true;",
            "    setupDeltaMetaData();",
            "    sDeltaType* (*const sequence[])() = {",
        ]
        for spelling in order:
            if spelling in LIBRARY_CLASSES:
                out.append(f"        &getTypeMetaData_{spelling},")
            elif self.known(spelling):
                out.append(f"        &{self.type_getter(spelling)}, // {spelling}")
        out += [
            "    };",
            "    for (sDeltaType* (*getter)() : sequence)",
            "        cDeltaMetaDataRegistry::getIt()->registerMetaData(*getter());",
            "}",
            "",
            "// Named by nothing: a program asks the linker for it (metadata/CMakeLists.txt),",
            "// which brings this unit and its setupDrawMetaData in ahead of the",
            "// reflection library's weak one, whatever the order of the libraries.",
            "extern \"C\" void hcDrawMetaDataUnit() {}",
        ]
        return out


def main(argv):
    # The schemas are imported from the source tree, which the build never writes.
    sys.dont_write_bytecode = True
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--schema-dir", required=True, action="append")
    parser.add_argument("--schemas", required=True, help="comma-separated module names")
    parser.add_argument("--output-dir", required=True)
    parser.add_argument("--name", required=True)
    parser.add_argument("--setup", action="store_true", help="emit setupDrawMetaData")
    args = parser.parse_args(argv)

    for directory in args.schema_dir:
        sys.path.insert(0, os.path.abspath(directory))
    modules = [importlib.import_module(name) for name in args.schemas.split(",") if name]
    order = importlib.import_module("registration_order").ORDER if args.setup else []
    try:
        generator = Generator(modules)
        generator.collect_pointers(order)
        header = generator.emit_header(args.name)
        source = generator.emit_source(args.name, order, args.setup)
    except SchemaError as error:
        print(f"generate_metadata.py: {error}", file=sys.stderr)
        return 1
    os.makedirs(args.output_dir, exist_ok=True)
    for suffix, text in ((".h", header), (".cpp", source)):
        path = os.path.join(args.output_dir, args.name + suffix)
        # Unchanged output keeps its time stamp, so nothing rebuilds needlessly.
        if os.path.exists(path) and open(path).read() == text:
            continue
        with open(path, "w") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
