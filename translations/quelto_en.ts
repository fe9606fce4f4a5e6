<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>Core</name>
    <message>
        <source>Some packages could not be downloaded</source>
        <translation>Some packages could not be downloaded</translation>
    </message>
    <message>
        <source>File path is invalid</source>
        <translation>File path is invalid</translation>
    </message>
    <message>
        <source>AccessToken is invalid</source>
        <translation>AccessToken is invalid</translation>
    </message>
    <message>
        <source>Identifier is required</source>
        <translation>Identifier is required</translation>
    </message>
    <message>
        <source>Url is invalid</source>
        <translation>Url is invalid</translation>
    </message>
    <message>
        <source>Package owner is invalid</source>
        <translation>Package owner is invalid</translation>
    </message>
    <message>
        <source>Failed to load download plugin</source>
        <translation>Failed to load download plugin</translation>
    </message>
    <message>
        <source>Session is not loaded</source>
        <translation>Session is not loaded</translation>
    </message>
    <message>
        <source>Failed to save envelope to db</source>
        <translation>Failed to save envelope to db</translation>
    </message>
    <message>
        <source>Wrong private key</source>
        <translation>Wrong private key</translation>
    </message>
    <message>
        <source>File doesn&apos;t exist</source>
        <translation>File doesn&apos;t exist</translation>
    </message>
    <message>
        <source>File isn&apos;t rhs</source>
        <translation>File isn&apos;t rhs</translation>
    </message>
    <message>
        <source>The pack plugin cannot be loaded</source>
        <translation>The pack plugin cannot be loaded</translation>
    </message>
    <message>
        <source>The pack plugin refused the request</source>
        <translation>The pack plugin refused the request</translation>
    </message>
    <message>
        <source>The package could not be opened</source>
        <translation>The package could not be opened</translation>
    </message>
    <message>
        <source>Identifier is not valid</source>
        <translation>Identifier is not valid</translation>
    </message>
    <message>
        <source>Failed to load upload plugin</source>
        <translation>Failed to load upload plugin</translation>
    </message>
    <message>
        <source>File cannot be read</source>
        <translation>File cannot be read</translation>
    </message>
    <message>
        <source>Public key is empty</source>
        <translation>Public key is empty</translation>
    </message>
    <message>
        <source>Key is empty</source>
        <translation>Key is empty</translation>
    </message>
    <message>
        <source>Path is empty</source>
        <translation>Path is empty</translation>
    </message>
    <message>
        <source>File does not exist</source>
        <translation>File does not exist</translation>
    </message>
    <message>
        <source>The form data could not be written to a temporary file</source>
        <translation>The form data could not be written to a temporary file</translation>
    </message>
    <message>
        <source>Data is empty</source>
        <translation>Data is empty</translation>
    </message>
    <message>
        <source>The receipt e-mail could not be sealed</source>
        <translation>The receipt e-mail could not be sealed</translation>
    </message>
    <message>
        <source>Redirect from HTTPS to HTTP refused</source>
        <translation>Redirect from HTTPS to HTTP refused</translation>
    </message>
    <message>
        <source>Too many redirects</source>
        <translation>Too many redirects</translation>
    </message>
    <message>
        <source>Wrong session key</source>
        <translation>Wrong session key</translation>
    </message>
    <message>
        <source>owner and objId are required</source>
        <translation>owner and objId are required</translation>
    </message>
    <message>
        <source>File is not rhs</source>
        <translation>File is not rhs</translation>
    </message>
    <message>
        <source>Form field key is invalid</source>
        <translation>Form field key is invalid</translation>
    </message>
    <message>
        <source>The service&apos;s answer could not be read</source>
        <translation>The service&apos;s answer could not be read</translation>
    </message>
    <message>
        <source>The service did not accept the package</source>
        <translation>The service did not accept the package</translation>
    </message>
</context>
<context>
    <name>Page</name>
    <message>
        <source>The service address must start with https://.</source>
        <translation>The service address must start with https://.</translation>
    </message>
    <message>
        <source>The service address must start with https://: over plain http:// your access token would travel unencrypted. (An administrator can allow plain http:// with the setting QUELTO_ALLOW_PLAIN_HTTP=1.)</source>
        <translation>The service address must start with https://: over plain http:// your access token would travel unencrypted. (An administrator can allow plain http:// with the setting QUELTO_ALLOW_PLAIN_HTTP=1.)</translation>
    </message>
</context>
<context>
    <name>QueltoPack</name>
    <message>
        <source>No progress and no messages but errors.</source>
        <translation>No progress and no messages but errors.</translation>
    </message>
    <message>
        <source>Threads for compressing and the cipher: 1 for one, default every core.</source>
        <translation>Threads for compressing and the cipher: 1 for one, default every core.</translation>
    </message>
    <message>
        <source>--threads needs a whole number of 1 or more</source>
        <translation>--threads needs a whole number of 1 or more</translation>
    </message>
    <message>
        <source>Usage:</source>
        <translation>Usage:</translation>
    </message>
    <message>
        <source>cannot read key file %1: %2</source>
        <translation>cannot read key file %1: %2</translation>
    </message>
    <message>
        <source>(code %1)</source>
        <translation>(code %1)</translation>
    </message>
    <message>
        <source>Usage: quelto-pack COMMAND [OPTIONS]</source>
        <translation>Usage: quelto-pack COMMAND [OPTIONS]</translation>
    </message>
    <message>
        <source>Seals documents into packages that only a tender&apos;s private key opens, and opens,
inspects and verifies such packages.</source>
        <translation>Seals documents into packages that only a tender&apos;s private key opens, and opens,
inspects and verifies such packages.</translation>
    </message>
    <message>
        <source>Commands:</source>
        <translation>Commands:</translation>
    </message>
    <message>
        <source>Usage of each command:</source>
        <translation>Usage of each command:</translation>
    </message>
    <message>
        <source>show the version</source>
        <translation>show the version</translation>
    </message>
    <message>
        <source>Exit status: 0 success, 1 the operation failed, 2 wrong usage.</source>
        <translation>Exit status: 0 success, 1 the operation failed, 2 wrong usage.</translation>
    </message>
    <message>
        <source>unknown command &quot;%1&quot;; see quelto-pack --help</source>
        <translation>unknown command &quot;%1&quot;; see quelto-pack --help</translation>
    </message>
    <message>
        <source>Print one JSON object.</source>
        <translation>Print one JSON object.</translation>
    </message>
    <message>
        <source>header: %1 (reader code %2)</source>
        <translation>header: %1 (reader code %2)</translation>
    </message>
    <message>
        <source>show a package&apos;s header</source>
        <translation>show a package&apos;s header</translation>
    </message>
    <message>
        <source>cannot write %1: %2</source>
        <translation>cannot write %1: %2</translation>
    </message>
    <message>
        <source>Modulus size.</source>
        <translation>Modulus size.</translation>
    </message>
    <message>
        <source>Public key text file.</source>
        <translation>Public key text file.</translation>
    </message>
    <message>
        <source>Private key text file.</source>
        <translation>Private key text file.</translation>
    </message>
    <message>
        <source>--bits between 1024 and 16384, --public-out and --private-out are needed</source>
        <translation>--bits between 1024 and 16384, --public-out and --private-out are needed</translation>
    </message>
    <message>
        <source>key generation failed: %1</source>
        <translation>key generation failed: %1</translation>
    </message>
    <message>
        <source>wrote %1 and %2 (%3 bits)</source>
        <translation>wrote %1 and %2 (%3 bits)</translation>
    </message>
    <message>
        <source>make a tender key pair as two key texts</source>
        <translation>make a tender key pair as two key texts</translation>
    </message>
    <message>
        <source>QUELTO_CATEGORY_LIMIT_BYTES must be a positive whole number of bytes.</source>
        <translation>QUELTO_CATEGORY_LIMIT_BYTES must be a positive whole number of bytes.</translation>
    </message>
    <message>
        <source>Folder to restore into.</source>
        <translation>Folder to restore into.</translation>
    </message>
    <message>
        <source>--key, --out and one PACKAGE are needed</source>
        <translation>--key, --out and one PACKAGE are needed</translation>
    </message>
    <message>
        <source>%1 is not a file</source>
        <translation>%1 is not a file</translation>
    </message>
    <message>
        <source>opened %1 into %2</source>
        <translation>opened %1 into %2</translation>
    </message>
    <message>
        <source>open a package into a folder</source>
        <translation>open a package into a folder</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not NAME=PATH</source>
        <translation>&quot;%1&quot; is not NAME=PATH</translation>
    </message>
    <message>
        <source>%1 does not exist</source>
        <translation>%1 does not exist</translation>
    </message>
    <message>
        <source>Package to write.</source>
        <translation>Package to write.</translation>
    </message>
    <message>
        <source>Bidder&apos;s company.</source>
        <translation>Bidder&apos;s company.</translation>
    </message>
    <message>
        <source>Procurement unit.</source>
        <translation>Procurement unit.</translation>
    </message>
    <message>
        <source>--key, --out and at least one NAME=PATH are needed</source>
        <translation>--key, --out and at least one NAME=PATH are needed</translation>
    </message>
    <message>
        <source>sealed %1 categories into %2</source>
        <translation>sealed %1 categories into %2</translation>
    </message>
    <message>
        <source>seal documents into a package</source>
        <translation>seal documents into a package</translation>
    </message>
    <message>
        <source>header: %1</source>
        <translation>header: %1</translation>
    </message>
    <message>
        <source>ok: %1: package digest and %2 category digests match</source>
        <translation>ok: %1: package digest and %2 category digests match</translation>
    </message>
    <message>
        <source>check a package&apos;s digests</source>
        <translation>check a package&apos;s digests</translation>
    </message>
    <message>
        <source>Options of every command, before or after the command&apos;s name:</source>
        <translation>Options of every command, before or after the command&apos;s name:</translation>
    </message>
    <message>
        <source>no progress, no messages but errors</source>
        <translation>no progress, no messages but errors</translation>
    </message>
    <message>
        <source>threads for compressing and the cipher (default: every core)</source>
        <translation>threads for compressing and the cipher (default: every core)</translation>
    </message>
    <message>
        <source>show this text (after a command: that command&apos;s usage)</source>
        <translation>show this text (after a command: that command&apos;s usage)</translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>QUELTO_LANG must be one of %1, or empty for the system&apos;s language.</source>
        <translation>QUELTO_LANG must be one of %1, or empty for the system&apos;s language.</translation>
    </message>
    <message>
        <source>QUELTO_STORE_PASSPHRASE must be 13 characters (letters, digits or punctuation, no spaces); the application store cannot be opened with it.</source>
        <translation>QUELTO_STORE_PASSPHRASE must be 13 characters (letters, digits or punctuation, no spaces); the application store cannot be opened with it.</translation>
    </message>
    <message>
        <source>QUELTO_RECEIPT_SALT must be 11 characters: capital letters A-Z and exactly one digit; receipts made with it could never be verified.</source>
        <translation>QUELTO_RECEIPT_SALT must be 11 characters: capital letters A-Z and exactly one digit; receipts made with it could never be verified.</translation>
    </message>
    <message>
        <source>QUELTO_CATEGORY_LIMIT_BYTES must be a positive whole number of bytes.</source>
        <translation>QUELTO_CATEGORY_LIMIT_BYTES must be a positive whole number of bytes.</translation>
    </message>
    <message>
        <source>QUELTO_PACK_THREADS must be a positive whole number of threads (1 for one); leave it unset for every core of the machine.</source>
        <translation>QUELTO_PACK_THREADS must be a positive whole number of threads (1 for one); leave it unset for every core of the machine.</translation>
    </message>
</context>
<context>
    <name>Startup</name>
    <message>
        <source>Quelto cannot start: a setting in the environment has the wrong shape.</source>
        <translation>Quelto cannot start: a setting in the environment has the wrong shape.</translation>
    </message>
</context>
<context>
    <name>Uploader</name>
    <message>
        <source>The package changed while it was being sent</source>
        <translation>The package changed while it was being sent</translation>
    </message>
    <message>
        <source>This package is already being uploaded</source>
        <translation>This package is already being uploaded</translation>
    </message>
    <message>
        <source>The upload was cancelled</source>
        <translation>The upload was cancelled</translation>
    </message>
    <message>
        <source>The upload address is not valid</source>
        <translation>The upload address is not valid</translation>
    </message>
    <message>
        <source>The package file does not exist</source>
        <translation>The package file does not exist</translation>
    </message>
    <message>
        <source>The package checksum is missing</source>
        <translation>The package checksum is missing</translation>
    </message>
    <message>
        <source>Form field key is invalid</source>
        <translation>Form field key is invalid</translation>
    </message>
    <message>
        <source>The server list address is not valid</source>
        <translation>The server list address is not valid</translation>
    </message>
    <message>
        <source>The server list could not be fetched: %1</source>
        <translation>The server list could not be fetched: %1</translation>
    </message>
    <message>
        <source>The server list could not be read</source>
        <translation>The server list could not be read</translation>
    </message>
    <message>
        <source>the service closed the connection</source>
        <translation>the service closed the connection</translation>
    </message>
    <message>
        <source>the service refused the connection</source>
        <translation>the service refused the connection</translation>
    </message>
    <message>
        <source>the service&apos;s address was not found</source>
        <translation>the service&apos;s address was not found</translation>
    </message>
    <message>
        <source>the service stopped answering</source>
        <translation>the service stopped answering</translation>
    </message>
    <message>
        <source>The package file cannot be read: %1</source>
        <translation>The package file cannot be read: %1</translation>
    </message>
    <message>
        <source>The package could not be read: %1</source>
        <translation>The package could not be read: %1</translation>
    </message>
    <message>
        <source>The service answered with HTTP status %1</source>
        <translation>The service answered with HTTP status %1</translation>
    </message>
    <message>
        <source>The upload failed: %1</source>
        <translation>The upload failed: %1</translation>
    </message>
</context>
</TS>
