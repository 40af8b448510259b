// Reads policy files with the JDK's own policy implementation and checks
// what each of them grants to an applet's code.
//
//   java PolicyCheck
//       Standard input holds requests, each ended by an empty line; a
//       request has one tab-separated line per policy file or permission,
//       each permission belonging to the file above it:
//           file    NAME    PATH    CODE_SOURCE
//           grants  TYPE    [NAME    [ACTIONS]]
//           denies  TYPE    [NAME    [ACTIONS]]
//       CODE_SOURCE is the URL the applet's classes come from, so that a
//       grant limited to one site can be checked from there and elsewhere.
//       The answer to each request is one line per failed check, naming
//       the file and saying why, and an empty line. One JVM serves a whole
//       group of cases: starting it takes far longer than the checks.
//   java PolicyCheck --java-home
//       Prints the JDK's java.home.

import java.io.BufferedReader;
import java.io.ByteArrayOutputStream;
import java.io.InputStreamReader;
import java.io.PrintStream;
import java.net.URI;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.CodeSource;
import java.security.NoSuchAlgorithmException;
import java.security.Permission;
import java.security.Policy;
import java.security.ProtectionDomain;
import java.security.URIParameter;
import java.security.cert.Certificate;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

// Policy is deprecated for removal, but it is what applets ran under.
@SuppressWarnings("removal")
public final class PolicyCheck {

    private static int loads = 0;

    private static final class PolicyFile {
        final String name;
        final Path path;
        final ProtectionDomain applet;
        final List<String[]> grants = new ArrayList<>();
        final List<String[]> denies = new ArrayList<>();

        PolicyFile(String name, Path path, ProtectionDomain applet) {
            this.name = name;
            this.path = path;
            this.applet = applet;
        }
    }

    public static void main(String[] args) throws Exception {
        if (args.length == 1 && args[0].equals("--java-home")) {
            System.out.println(System.getProperty("java.home"));
            return;
        }
        if (args.length != 0) {
            System.err.println("usage: java PolicyCheck [--java-home]");
            System.exit(2);
        }
        BufferedReader in = new BufferedReader(
                new InputStreamReader(System.in, StandardCharsets.UTF_8));
        List<String> request = new ArrayList<>();
        for (String line; (line = in.readLine()) != null; ) {
            if (!line.isEmpty()) {
                request.add(line);
                continue;
            }
            List<String> failures = new ArrayList<>();
            try {
                for (PolicyFile file : parse(request)) {
                    check(file, failures);
                }
            } catch (Exception e) {
                failures.add("cannot check: " + e);
            }
            request.clear();
            failures.forEach(System.out::println);
            System.out.println();
            System.out.flush();
        }
    }

    // An applet's classes: loaded from the URL, unsigned, no principals.
    private static ProtectionDomain appletFrom(String url) throws Exception {
        return new ProtectionDomain(
                new CodeSource(URI.create(url).toURL(), (Certificate[]) null),
                null, null, null);
    }

    private static List<PolicyFile> parse(List<String> request)
            throws Exception {
        List<PolicyFile> files = new ArrayList<>();
        for (String line : request) {
            String[] fields = line.split("\t", -1);
            String[] permission = Arrays.copyOfRange(fields, 1, fields.length);
            if (fields[0].equals("file") && fields.length == 4) {
                files.add(new PolicyFile(fields[1], Path.of(fields[2]),
                        appletFrom(fields[3])));
            } else if (fields[0].equals("grants") && !files.isEmpty()) {
                files.get(files.size() - 1).grants.add(permission);
            } else if (fields[0].equals("denies") && !files.isEmpty()) {
                files.get(files.size() - 1).denies.add(permission);
            } else {
                throw new IllegalArgumentException("not a check: " + line);
            }
        }
        return files;
    }

    private static void check(PolicyFile file, List<String> failures)
            throws Exception {
        String where = file.name + ": ";
        // When the policy implementation cannot read or parse a file, it
        // grants what the JDK grants all code by default instead. It says
        // nothing when it cannot read the file, and reports a parse error
        // on standard error only: what it says there is a failure. It also
        // remembers every URL that it could not parse and from then on
        // skips it without a word: a fragment of its own (which reading the
        // file ignores) makes each load a new URL.
        if (!Files.isReadable(file.path)) {
            failures.add(where + "cannot read " + file.path);
            return;
        }
        PrintStream stderr = System.err;
        ByteArrayOutputStream said = new ByteArrayOutputStream();
        Policy policy;
        try {
            System.setErr(new PrintStream(said, true, StandardCharsets.UTF_8));
            policy = Policy.getInstance("JavaPolicy", new URIParameter(
                    new URI("file", file.path.toUri().getSchemeSpecificPart(),
                            "load" + ++loads)));
        } catch (NoSuchAlgorithmException e) {
            // JDK 24 and later have no policy implementation any more.
            failures.add(where + "Java does not load it: "
                         + (e.getCause() != null ? e.getCause() : e));
            return;
        } finally {
            System.setErr(stderr);
        }
        // One line, as every answer is.
        String complaint = said.toString(StandardCharsets.UTF_8)
                .trim().replaceAll("\\s+", " ");
        if (!complaint.isEmpty()) {
            failures.add(where + "Java does not parse it: " + complaint);
        }
        String code = " to " + file.applet.getCodeSource().getLocation();
        for (String[] entry : file.grants) {
            if (!policy.implies(file.applet, permission(entry))) {
                failures.add(where + "does not grant " + describe(entry)
                             + code);
            }
        }
        for (String[] entry : file.denies) {
            if (policy.implies(file.applet, permission(entry))) {
                failures.add(where + "grants " + describe(entry) + code
                             + ", which it must not");
            }
        }
    }

    // TYPE, NAME and ACTIONS as a grant entry names them.
    private static Permission permission(String[] entry) throws Exception {
        Class<?>[] strings = new Class<?>[entry.length - 1];
        Arrays.fill(strings, String.class);
        return Class.forName(entry[0]).asSubclass(Permission.class)
                .getConstructor(strings)
                .newInstance((Object[]) Arrays.copyOfRange(
                        entry, 1, entry.length));
    }

    private static String describe(String[] entry) {
        StringBuilder text = new StringBuilder(entry[0]);
        for (int i = 1; i < entry.length; i++) {
            text.append(i == 1 ? " \"" : ", \"").append(entry[i]).append('"');
        }
        return text.toString();
    }
}
